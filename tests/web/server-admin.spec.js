// The server settings console: who sees which tabs, arranging channels and
// categories, typed deletes, invite links, keys, and answers that arrive late.
import { expect, test } from './fixtures.js';
import { openConsole } from './server-console.js';
import { openAs, seedWorld } from './core-world.js';
import { expectInert, HOSTILE_STRINGS as H } from './hostile-strings.js';

const tabs = (page) => page.locator('#serverAdmin .sa-nav [data-tab]');
const section = (page, name) => page.locator('#serverAdmin .sa-section').filter({ has: page.getByRole('heading', { name, exact: true }) });


test('tabs follow the actor: owner, invite manager and plain member', async ({ browser, site, backend }) => {
  const world = await seedWorld(backend, {
    users: ['olga', 'ivan', 'mia'].map((handle) => ({ handle, displayName: handle })),
    spaces: [
      { name: 'Owned', owner: 'olga', members: ['mia'] },
      { name: 'Invites Only', owner: 'olga', members: ['ivan'], memberPermissions: ['view', 'send', 'connect', 'manageInvites'] },
    ],
  });
  const cases = [
    ['olga', 'Owned', ['profile', 'overview', 'engagement', 'channels', 'emoji', 'members', 'roles', 'access', 'invites', 'safety', 'bans', 'audit', 'integrations', 'danger'],
      ['SERVER', 'EXPRESSION', 'PEOPLE & ACCESS', 'MODERATION', 'APPS', 'ADVANCED']],
    ['ivan', 'Invites Only', ['profile', 'engagement', 'emoji', 'members', 'invites', 'safety', 'integrations'],
      ['SERVER', 'EXPRESSION', 'PEOPLE & ACCESS', 'MODERATION', 'APPS']],
    ['mia', 'Owned', ['profile', 'engagement', 'emoji', 'members', 'safety', 'integrations'],
      ['SERVER', 'EXPRESSION', 'PEOPLE & ACCESS', 'MODERATION', 'APPS']],
  ];
  for (const [handle, server, keys, groups] of cases) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await openAs(page, site, world.users[handle]);
    await openConsole(page, server);
    await expect(tabs(page)).toHaveCount(keys.length);
    expect(await tabs(page).evaluateAll((nodes) => nodes.map((node) => node.dataset.tab))).toEqual(keys);
    await expect(page.locator('#serverAdmin .sa-nav-label')).toHaveText(groups);
    await expect(page.locator('#serverAdmin .sa-pane h1')).toHaveText('Server Profile');
    await expect(page.locator('[data-tab="profile"]')).toHaveAttribute('aria-current', 'page');
    await context.close();
  }
});

test('channels: create, move by kind within the section, and a category delete that keeps its channels', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'olga', displayName: 'Olga' }],
    spaces: [{
      name: 'Layout',
      owner: 'olga',
      channels: [{ name: 'alpha', category: 'Crew' }, { name: 'between', category: 'Other' }, { name: 'beta', category: 'Crew' }],
    }],
  });
  const [space] = world.spaces;
  const ids = Object.fromEntries(space.channels.map((channel) => [channel.name, channel.id]));
  await backend.control('seed', { messages: [{ type: 'channel', id: ids.alpha, sender: 'olga', body: 'still here' }] });
  // Server-wide order alpha, between, beta: the two "Crew" channels are not neighbours.
  await backend.ok(`/v1/spaces/${space.id}/order`, { method: 'PATCH', token: world.users.olga.token, body: { kind: 'channels', ids: [ids.alpha, ids.between, ids.beta] } });
  const orders = [];
  page.on('request', (request) => {
    if (request.method() === 'PATCH' && request.url().endsWith('/order')) orders.push(request.postDataJSON());
  });
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Layout');
  await page.locator('[data-tab="channels"]').click();

  // A new voice room in "Crew", through the editor.
  await page.getByRole('button', { name: 'New voice channel' }).click();
  await page.getByLabel('Channel name').fill('Lounge');
  await page.getByLabel('Category').selectOption({ label: 'Crew' });
  await expect(page.getByLabel('Topic')).toHaveCount(0);
  await page.locator('#serverAdmin').getByRole('button', { name: 'Create channel' }).click();
  await expect(section(page, 'Crew').locator('.sa-row strong')).toHaveText(['# alpha', '# beta', 'Voice · Lounge']);

  // "beta" up swaps with "alpha" across "between"; every text channel is sent.
  await expect(page.getByRole('button', { name: 'Move alpha up' })).toBeDisabled();
  await page.getByRole('button', { name: 'Move beta up' }).click();
  await expect(section(page, 'Crew').locator('.sa-row strong')).toHaveText(['# beta', '# alpha', 'Voice · Lounge']);
  expect(orders).toEqual([{ kind: 'channels', ids: [ids.beta, ids.between, ids.alpha] }]);
  // "↑" on the first category sends nothing.
  await page.getByRole('button', { name: 'Move Crew up' }).click();
  await page.getByRole('button', { name: 'Move Other up' }).click();
  await expect(page.locator('.sa-section').first().locator('.sa-row strong')).toHaveText(['Other', 'Crew']);
  expect(orders).toHaveLength(2);
  // The sidebar follows the new order.
  await expect(page.locator('#channelList .nav-item .name')).toHaveText(['between', 'beta', 'alpha']);

  await page.locator('.sa-row').filter({ hasText: 'Crew' }).first().getByRole('button', { name: 'Delete' }).click();
  await expect(page.locator('#serverAdmin h1')).toHaveText('Delete category');
  await page.getByLabel('Type “Crew” to confirm').fill('crew');
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect(page.locator('#saError')).toHaveText('The confirmation does not match');
  await page.getByLabel('Type “Crew” to confirm').fill('Crew');
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect(section(page, 'Uncategorized').locator('.sa-row strong')).toHaveText(['# beta', '# alpha', 'Voice · Lounge']);
  await expect(section(page, 'Crew')).toHaveCount(0);
  const { messages } = await backend.ok(`/v1/messages?type=channel&id=${ids.alpha}`, { token: world.users.olga.token });
  expect(messages.map((message) => message.body)).toEqual(['still here']);
});

test('general settings keep the icon; Escape closes the icon dialog first, then the console', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'olga', displayName: 'Olga' }], spaces: [{ name: 'Iconic', owner: 'olga' }] });
  const [space] = world.spaces;
  const icon = `data:image/gif;base64,${Buffer.concat([Buffer.from('GIF89a'), Buffer.alloc(58, 1)]).toString('base64')}`;
  await backend.ok(`/v1/spaces/${space.id}`, { method: 'PATCH', token: world.users.olga.token, body: { icon } });
  const patches = [];
  page.on('request', (request) => {
    if (request.method() === 'PATCH' && new URL(request.url()).pathname === `/v1/spaces/${space.id}`) patches.push(request.postDataJSON());
  });
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Iconic');
  // Tab wraps around inside the console: its last control is the profile preview's.
  await expect(page.getByRole('button', { name: 'Edit server icon' })).toBeVisible();
  await page.keyboard.press('Shift+Tab');
  await expect(page.getByRole('button', { name: 'Edit server icon' })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(page.locator('[data-tab="profile"]')).toBeFocused();
  await page.locator('[data-tab="overview"]').click();
  await expect(page.locator('.sa-server img')).toHaveAttribute('src', icon);
  await page.getByLabel('Server name').fill('Iconic Two');
  await page.getByLabel('Default notifications').selectOption('mentions');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Server updated');
  expect(patches).toEqual([{ name: 'Iconic Two', description: '', defaultNotifications: 'mentions' }]);
  await expect(page.locator('#serverAdmin .sa-title')).toHaveText('Iconic Two');
  await expect(page.locator('.sa-server img')).toHaveAttribute('src', icon);
  await expect(page.locator('#spaceRail .rail-btn[title="Iconic Two"] img')).toHaveAttribute('src', icon);

  await page.getByRole('button', { name: 'Change server icon' }).click();
  await expect(page.locator('#liveModal')).toHaveClass(/server-modal/);
  await expect(page.locator('#serverSettingsName')).toHaveValue('Iconic Two');
  await page.keyboard.press('Escape');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(page.locator('#serverAdmin')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#serverAdmin')).toHaveCount(0);
  await expect(page.locator('body')).not.toHaveClass(/server-admin-open/);

  // Saving the icon dialog opened from the console returns to a fresh console.
  await page.locator('#spaceName').click();
  await page.locator('[data-tab="overview"]').click();
  await page.getByRole('button', { name: 'Change server icon' }).click();
  await page.getByRole('button', { name: 'Remove icon' }).click();
  await page.locator('#liveModal').getByRole('button', { name: 'Save changes' }).click();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(page.locator('#serverAdmin [data-tab="profile"]')).toHaveAttribute('aria-current', 'page');
  expect(patches[1]).toEqual({ name: 'Iconic Two', description: '', icon: '', defaultNotifications: 'mentions' });
  await expect(page.locator('#spaceRail .rail-btn[title="Iconic Two"] img')).toHaveCount(0);
});

test('invites tab: generate, copy and revoke; the copied link lets a friend join', async ({ browser, page, context, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'olga', displayName: 'Olga' }, { handle: 'finn', displayName: 'Finn' }],
    spaces: [{ name: 'Open House', owner: 'olga', channels: [{ name: 'lobby' }] }],
  });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.origin });
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Open House');
  await page.locator('[data-tab="invites"]').click();
  await expect(page.getByLabel('Expires after')).toHaveValue('24');
  await page.getByLabel('Expires after').selectOption('1');
  const made = [];
  page.on('request', (request) => request.method() === 'POST' && request.url().endsWith('/invites') && made.push(request));
  // A double click makes one invite.
  await page.getByRole('button', { name: 'Generate invite' }).dblclick();
  const rows = page.locator('#serverAdmin .sa-row');
  await expect(rows.locator('strong')).toHaveText(['Active invite']);
  expect(made).toHaveLength(1);
  await rows.getByRole('button', { name: 'Copy link' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Invite copied');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  const code = link.split('?invite=')[1];
  expect(link).toBe(`${site.clientUrl}?invite=${code}`);
  await expect(page.locator('#serverAdmin')).not.toContainText(code);

  const friendContext = await browser.newContext();
  const friend = await friendContext.newPage();
  await openAs(friend, site, world.users.finn, { query: `?invite=${code}` });
  await expect(friend.locator('#serverInvite')).toHaveValue(code);
  await friend.getByRole('button', { name: 'Join server' }).click();
  await expect(friend.locator('#liveToast')).toHaveText('You joined the server');
  await expect(friend.locator('#spaceName')).toHaveText('Open House');
  await friendContext.close();

  await rows.getByRole('button', { name: 'Revoke' }).click();
  await expect(rows.locator('strong')).toHaveText(['Revoked']);
  await expect(rows.getByRole('button')).toHaveCount(0);
});

test('the console for B opened while A is still loading shows only B', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'olga', displayName: 'Olga' }],
    spaces: [{ name: 'Server A', owner: 'olga' }, { name: 'Server B', owner: 'olga' }],
  });
  const [a, b] = world.spaces;
  await openAs(page, site, world.users.olga);
  await backend.control('delay', { path: `/v1/spaces/${a.id}/admin`, ms: 800 });
  const aLoaded = page.waitForResponse((response) => response.url().endsWith(`/v1/spaces/${a.id}/admin`));
  await page.evaluate((server) => { window.VelmoServerAdmin.open(server); }, { id: a.id, name: 'Server A' });
  await expect(page.locator('#serverAdmin .sa-pane')).toHaveText('Loading server settings…');
  await page.evaluate((server) => window.VelmoServerAdmin.open(server), { id: b.id, name: 'Server B' });
  await aLoaded;
  await page.locator('[data-tab="overview"]').click();
  await expect(page.getByLabel('Server name')).toHaveValue('Server B');
  await expect(page.locator('#serverAdmin')).toHaveCount(1);
  await expect(page.locator('#serverAdmin .sa-title')).toHaveText('Server B');
});

test('hostile server, category and channel names stay text in the rail, the console and the confirmation', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'olga', displayName: 'Olga' }],
    spaces: [{ name: H[2], owner: 'olga', channels: [{ name: 'general', category: H[0] }] }],
  });
  const [space] = world.spaces;
  const token = world.users.olga.token;
  await backend.ok(`/v1/spaces/${space.id}/voice-rooms`, { method: 'POST', token, body: { name: H[1] } });
  await backend.ok(`/v1/spaces/${space.id}/categories`, { method: 'POST', token, body: { name: H[4] } });
  await openAs(page, site, world.users.olga);
  await expect(page.locator('#spaceRail .rail-btn')).toHaveAttribute('title', H[2]);
  await page.locator('#spaceRail .rail-btn').click();
  // The name opens settings once the server's channels are in.
  await expect(page.locator('#spaceName')).toHaveAttribute('role', 'button');
  await page.locator('#spaceName').click();
  await expect(page.locator('#serverAdmin .sa-title')).toHaveText(H[2]);
  await expect(page.locator('#serverAdmin .sa-title')).toHaveClass(/velmo-user-text/);
  await page.locator('[data-tab="channels"]').click();
  await expect(section(page, H[0])).toHaveCount(1);
  await expect(page.locator('.sa-row strong').filter({ hasText: H[1] })).toHaveText(`Voice · ${H[1]}`);
  await page.getByRole('button', { name: 'New text channel' }).click();
  await expect(page.getByLabel('Category').locator('option')).toHaveText(['Uncategorized', H[0], H[4]]);
  await page.getByRole('button', { name: '← Back' }).click();
  await page.locator('.sa-row').filter({ hasText: H[4] }).getByRole('button', { name: 'Delete' }).click();
  await expect(page.locator('.sa-expected')).toHaveText(H[4]);
  await page.locator('[data-tab="overview"]').click();
  await expect(page.getByLabel('Server name')).toHaveValue(H[2]);
  await expectInert(page);
});

test('a tab chosen again while its list is loading shows the list once', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'olga', displayName: 'Olga' }], spaces: [{ name: 'Twice', owner: 'olga' }] });
  const path = `/v1/spaces/${world.spaces[0].id}/invites`;
  await backend.ok(path, { method: 'POST', token: world.users.olga.token, body: { hours: 24 } });
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Twice');
  await backend.control('delay', { path, method: 'GET', ms: 600 });
  const both = Promise.all([1, 2].map(() => page.waitForResponse((response) => response.url().endsWith(path))));
  await page.locator('[data-tab="invites"]').click();
  await page.locator('[data-tab="invites"]').click();
  await both;
  await expect(page.locator('#serverAdmin .sa-row')).toHaveCount(1);
  await expect(page.getByRole('button', { name: 'Generate invite' })).toHaveCount(1);
});
