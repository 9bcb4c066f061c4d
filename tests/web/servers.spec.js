// Server creation, icons, invite links and joining, as a new user meets them.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';

const toast = (page) => page.locator('#liveToast');
const modal = (page) => page.locator('#liveModal');

// Bodies the page sent to the backend for one method and path.
function recordBodies(page, method, path) {
  const bodies = [];
  page.on('request', (request) => {
    if (request.method() === method && new URL(request.url()).pathname === path) bodies.push(request.postDataJSON());
  });
  return bodies;
}

async function pickTemplate(page, key) {
  await page.locator('#addSpace').click();
  await page.locator(`.server-option[data-template="${key}"]`).click();
}

test('wizard: a template, no audience and a name give a ready server with its channels open', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await openAs(page, site, world.users.alice);
  const posted = recordBodies(page, 'POST', '/v1/spaces');

  await page.locator('#addSpace').click();
  await expect(modal(page)).toHaveClass(/server-modal/);
  await expect(modal(page)).toHaveAttribute('aria-label', 'Create your server');
  await expect(page.locator('.server-progress-part.current')).toHaveAttribute('aria-current', 'step');
  const gaming = page.locator('.server-option[data-template="gaming"]');
  await expect(gaming).toContainText('5 text');
  await expect(gaming).toContainText('2 voice');
  await expect(page.locator('.server-option-featured')).toHaveAttribute('data-template', 'custom');
  await expect(page.locator('.server-option-featured')).toBeFocused();
  // Tab wraps around inside the dialog.
  await page.locator('#modalClose').focus();
  await page.keyboard.press('Shift+Tab');
  await expect(page.getByRole('button', { name: 'Join an Existing Server' })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(page.locator('#modalClose')).toBeFocused();
  await gaming.click();
  await expect(page.locator('.server-template-chip')).toHaveText('Template: Gaming');
  await expect(page.locator('.server-progress-part.completed')).toHaveText(['✓Template']);
  await page.getByRole('button', { name: 'Skip this question' }).click();

  // Back and forward again keep the name; spaces alone are refused unsent.
  await page.locator('#serverName').fill('   ');
  await page.getByRole('button', { name: 'Create server' }).click();
  await expect(page.locator('#serverError')).toHaveText('Enter a server name with at least 2 characters');
  await page.locator('#serverName').fill('Friday Crew');
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await page.getByRole('button', { name: 'Skip this question' }).click();
  await expect(page.locator('#serverName')).toHaveValue('Friday Crew');
  await expect(page.locator('.server-preview-name')).toHaveText('Friday Crew');
  await expect(page.locator('.server-channel-preview .server-chip')).toHaveText([
    '# welcome', '# announcements', '# general', '# clips-and-highlights', '# looking-for-group', '◉ Lobby', '◉ Gaming',
  ]);
  await page.getByRole('button', { name: 'Create server' }).click();

  await expect(toast(page)).toHaveText('Your server is ready');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(page.locator('#spaceRail .rail-btn[title="Friday Crew"]')).toHaveClass(/active/);
  await expect(page.locator('#threadHeading')).toContainText('welcome');
  await expect(page.locator('#channelList .nav-item .name')).toHaveText(['welcome', 'announcements', 'general', 'clips-and-highlights', 'looking-for-group']);
  expect(posted).toHaveLength(1);
  expect(posted[0]).toMatchObject({ template: 'gaming', audience: 'skip', name: 'Friday Crew', icon: '' });
  expect(posted[0].creationKey).toMatch(/^[0-9a-f-]{36}$/);
});

test('wizard: a creation whose navigation reload fails says so, and the retry makes no second server', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await openAs(page, site, world.users.alice);
  const posted = recordBodies(page, 'POST', '/v1/spaces');
  await pickTemplate(page, 'friends');
  await page.locator('.server-audience-option[data-audience="friends"]').click();
  await page.locator('#serverName').fill('Retry Safe');
  await backend.control('fail', { path: '/v1/spaces', method: 'GET', status: 503, error: 'Try later' });
  await page.getByRole('button', { name: 'Create server' }).click();
  await expect(page.locator('#serverError')).toHaveText('Server created. Reopen Velmo to load it, or retry safely.');
  await expect(page.getByRole('button', { name: 'Create server' })).toBeEnabled();

  // The same opening, through Back and the join dialog, keeps its key and name.
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await page.getByRole('button', { name: '← Back' }).click();
  await page.getByRole('button', { name: 'Join an Existing Server' }).click();
  await expect(page.locator('#serverInvite')).toHaveValue('');
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await page.locator('.server-option[data-template="friends"]').click();
  await page.locator('.server-audience-option[data-audience="friends"]').click();
  await expect(page.locator('#serverName')).toHaveValue('Retry Safe');
  await page.getByRole('button', { name: 'Create server' }).click();
  await expect(toast(page)).toHaveText('Your server is ready');
  expect(posted).toHaveLength(2);
  expect(posted[1].creationKey).toBe(posted[0].creationKey);
  expect(posted[1].created).toEqual(expect.any(String));
  const { spaces } = await backend.ok('/v1/spaces', { token: world.users.alice.token });
  expect(spaces.map((space) => space.name)).toEqual(['Retry Safe']);

  // A new opening makes a new key.
  await pickTemplate(page, 'custom');
  await page.getByRole('button', { name: 'Skip this question' }).click();
  await page.locator('#serverName').fill('Second');
  await page.getByRole('button', { name: 'Create server' }).click();
  await expect(toast(page)).toHaveText('Your server is ready');
  expect(posted[2].creationKey).not.toBe(posted[0].creationKey);
});

// A pass-through crop editor in place of the real one, whose own tests frame pictures.
async function withPassThroughCrop(page) {
  await page.route('**/beta/image-editor.js*', (route) => route.abort());
  await page.addInitScript(() => {
    window.VelmoImageEditor = { cropFile: (file) => Promise.resolve(file) };
  });
}

const gifOf = (size) => Buffer.concat([Buffer.from('GIF89a'), Buffer.alloc(size - 6, 1)]);

test('icons: GIFs up to 64 KiB stay as they are, larger ones are refused, others become a small WebP', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await withPassThroughCrop(page);
  await openAs(page, site, world.users.alice, { chatTools: true });
  await pickTemplate(page, 'custom');
  await page.getByRole('button', { name: 'Skip this question' }).click();
  const input = page.locator('#serverIcon');

  await input.setInputFiles({ name: 'big.gif', mimeType: 'image/gif', buffer: gifOf(65537) });
  await expect(page.locator('#serverError')).toHaveText('Animated icons must be under 64 KiB. Use PNG or JPEG to crop a larger picture.');
  await expect(page.locator('.server-remove-icon')).toBeDisabled();

  await input.setInputFiles({ name: 'edge.gif', mimeType: 'image/gif', buffer: gifOf(65536) });
  const preview = page.locator('.server-preview-tile img');
  await expect(preview).toHaveAttribute('src', `data:image/gif;base64,${gifOf(65536).toString('base64')}`);
  await expect(preview).toHaveAttribute('alt', 'Server icon');

  // A grainy 900 × 900 gradient PNG, far above 64 KiB, made by the browser itself.
  const png = Buffer.from(await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 900;
    canvas.height = 900;
    const context = canvas.getContext('2d');
    const pixels = context.createImageData(900, 900);
    for (let i = 0; i < pixels.data.length; i += 4) {
      const x = (i / 4) % 900;
      const y = Math.floor(i / 3600);
      const grain = ((i * 7919) >> 5) % 23;
      pixels.data.set([(x / 4 + grain) & 255, (y / 4 + grain) & 255, ((x + y) / 8) & 255, 255], i);
    }
    context.putImageData(pixels, 0, 0);
    const blob = await new Promise((resolve) => { canvas.toBlob(resolve, 'image/png'); });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }), 'base64');
  expect(png.length).toBeGreaterThan(65536);
  await input.setInputFiles({ name: 'photo.png', mimeType: 'image/png', buffer: png });
  await expect(page.locator('#serverError')).toHaveText('');
  await expect(preview).toHaveAttribute('src', /^data:image\/webp;base64,/);
  const src = await preview.getAttribute('src');
  expect(Buffer.from(src.split(',')[1], 'base64').length).toBeLessThanOrEqual(65536);

  await page.locator('#serverName').fill('Iconic');
  await page.getByRole('button', { name: 'Create server' }).click();
  await expect(toast(page)).toHaveText('Your server is ready');
  await expect(page.locator('#spaceRail .rail-btn[title="Iconic"] img')).toHaveAttribute('src', src);
});

test('invites: the small dialog lists links of this page, with Copy and Revoke only while active', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }],
    spaces: [{ name: 'Open House', owner: 'alice', channels: [{ name: 'lobby' }] }],
  });
  await openAs(page, site, world.users.alice);
  await page.evaluate((server) => window.VelmoServers.invites(server), { id: world.spaces[0].id });
  await expect(page.getByLabel('Invite expiry')).toHaveValue('24');
  await page.getByRole('button', { name: 'Generate invite' }).click();
  const row = page.locator('.server-invite-row');
  await expect(row.getByRole('textbox', { name: 'Invite link' })).toHaveValue(new RegExp(`^${site.clientUrl.replace(/[.?]/g, '\\$&')}\\?invite=[0-9a-f]{48}$`));
  await expect(row).toContainText('Expires ');
  await row.getByRole('button', { name: 'Revoke' }).click();
  await expect(row).toContainText('Revoked');
  await expect(row.getByRole('button')).toHaveCount(0);
});

test('a slow member or invite list does not reopen its dialog once the user closed it or opened another', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }],
    spaces: [{ name: 'Open House', owner: 'alice', channels: [{ name: 'lobby' }] }],
  });
  const [space] = world.spaces;
  await page.route('**/beta/server-admin.js*', (route) => route.abort());
  await openAs(page, site, world.users.alice);
  const openSettings = () => page.evaluate((id) => window.VelmoServers.settings(window.VelmoConnected.getState().spaces.find((s) => s.id === id)), space.id);
  for (const [button, path, meanwhile] of [
    ['View members', 'members', null],
    ['Manage invite links', 'invites', null],
    ['View members', 'members', () => page.locator('#addSpace').click()],
    ['Manage invite links', 'invites', () => page.locator('#addSpace').click()],
  ]) {
    await openSettings();
    await backend.control('delay', { path: `/v1/spaces/${space.id}/${path}`, ms: 600 });
    const answered = page.waitForEvent('requestfinished', (request) => request.url().endsWith(`/v1/spaces/${space.id}/${path}`));
    await page.getByRole('button', { name: button }).click();
    await page.keyboard.press('Escape');
    await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
    if (meanwhile) {
      await meanwhile();
      await expect(modal(page)).toHaveAttribute('aria-label', 'Create your server');
    }
    await answered;
    // One more round trip of the page, so the answer has been handled.
    await page.evaluate(() => window.VelmoConnected.request('/v1/me'));
    if (meanwhile) {
      await expect(modal(page)).toHaveAttribute('aria-label', 'Create your server');
      await page.keyboard.press('Escape');
    }
    await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  }
});

test('joining: a revoked or an expired invite shows the backend text and the user stays signed in', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }],
    spaces: [{ name: 'Closed Door', owner: 'alice' }],
  });
  const base = `/v1/spaces/${world.spaces[0].id}/invites`;
  const owner = { token: world.users.alice.token };
  const revoked = (await backend.ok(base, { ...owner, method: 'POST', body: { hours: 24 } })).invite.code;
  await backend.ok(`${base}/${revoked}`, { ...owner, method: 'DELETE' });
  const expiring = (await backend.ok(base, { ...owner, method: 'POST', body: { hours: 1 } })).invite.code;

  await openAs(page, site, world.users.bob);
  const tryJoin = async (text) => {
    await page.evaluate((code) => window.VelmoServers.join(null, code), text);
    await page.getByRole('button', { name: 'Join server' }).click();
  };
  await tryJoin(`${site.clientUrl}?invite=${revoked}`);
  await expect(page.locator('#serverError')).toHaveText('This invite was revoked');
  await backend.control('clock', { offsetSeconds: 3600 });
  await tryJoin(expiring);
  await expect(page.locator('#serverError')).toHaveText('This invite has expired');
  await tryJoin(`https://elsewhere.example/beta/?invite=${expiring}`);
  await expect(page.locator('#serverError')).toHaveText('Use a Velmo invite link');
  await expect(page.locator('#appView')).toBeVisible();
  expect(await page.evaluate(() => window.VelmoConnected.getState().me?.handle)).toBe('bob');

  // Back from a join opened without a wizard starts a fresh wizard.
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await expect(page.locator('.server-option[data-template="custom"]')).toBeVisible();
});

test('without the console, settings is the small dialog and needs the right to manage the server', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }],
    spaces: [{ name: 'Plain Room', owner: 'alice', members: ['bob'], description: 'About us' }],
  });
  const [space] = world.spaces;
  await page.route('**/beta/server-admin.js*', (route) => route.abort());
  await openAs(page, site, world.users.bob);
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#spaceName')).toHaveAttribute('role', 'button');
  await page.locator('#spaceName').click();
  await expect(toast(page)).toHaveText('Server management permission required');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);

  await openAs(page, site, world.users.alice);
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#spaceName')).toHaveAttribute('role', 'button');
  await page.locator('#spaceName').click();
  await expect(modal(page)).toHaveAttribute('aria-label', 'Server settings');
  await expect(page.locator('#serverSettingsName')).toHaveValue('Plain Room');
  await expect(page.locator('#serverDescription')).toHaveValue('About us');
  await page.locator('#serverSettingsName').fill('Plain Hall');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(toast(page)).toHaveText('Server settings saved');
  await expect(page.locator('#serverSettingsName')).toHaveValue('Plain Hall');
  await expect(page.locator('#spaceName')).toHaveText('Plain Hall');

  await page.getByRole('button', { name: 'View members' }).click();
  await expect(page.locator('.velmo-styled-member-row')).toHaveText(['ALAlice@alice · owner', 'BOBob@bob · member']);
  await page.getByRole('button', { name: 'Back to settings' }).click();
  await expect(page.locator('#serverSettingsName')).toHaveValue('Plain Hall');
  expect((await backend.ok('/v1/spaces', { token: world.users.alice.token })).spaces[0].id).toBe(space.id);
});
