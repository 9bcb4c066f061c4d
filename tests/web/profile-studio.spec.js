// Profile Studio against the local backend: a full save and what it repaints,
// the name rule, the unsaved-changes question, pictures through the crop
// editor, Escape across the stacked layers, the board and wishlist limits,
// stored records it must survive, and another member's decorated card.
import { DEFAULT_STYLE } from '../support/appearance.mjs';
import { seedWorld } from './core-world.js';
import { expect, test } from './fixtures.js';
import { holdRequests } from './held-requests.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';
import { paintedColours, withPictureTools } from './pictures.js';

const PEOPLE = {
  users: [
    { handle: 'alice', displayName: 'Alice' },
    { handle: 'bob', displayName: 'Bob' },
  ],
};
const NAME_RULE = 'Could not finish saving: Enter a display name of 1–48 characters';

const studio = (page) => page.locator('#velmoProfileStudio');
const toast = (page) => page.locator('#liveToast');
const saveButton = (page) => page.locator('#psSave');

// Every write to the profile, style and picture routes, in order.
function recordWrites(page) {
  const writes = [];
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (['GET', 'OPTIONS'].includes(request.method()) || !/^\/v1\/(profile|profile-style|media\/.*)$/.test(pathname)) return;
    const body = request.postDataJSON();
    writes.push({ method: request.method(), path: pathname, body: body?.data ? { mime: body.mime } : body });
  });
  return writes;
}

// Browser prompts and confirms: answered from `answers` in order (true/false
// for a confirm, text or null for a prompt); every message is kept.
function answerDialogs(page, answers = []) {
  const seen = [];
  page.on('dialog', async (dialog) => {
    seen.push(dialog.message());
    const answer = answers.shift();
    if (answer === null || answer === false) await dialog.dismiss();
    else await dialog.accept(typeof answer === 'string' ? answer : undefined);
  });
  return seen;
}

async function openClientAs(page, site, user) {
  await withPictureTools(page);
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
}

async function openStudio(page) {
  await page.evaluate(() => window.VelmoProfileStudio.open());
  await expect(page.locator('.ps-editor-nav')).toBeVisible();
}

// A PNG drawn in the page, handed to the file chooser of a picture tile.
async function uploadPicture(page, tile, { width = 600, height = 600, colours = ['#00ff00'] } = {}) {
  const base64 = await page.evaluate(
    async ({ width, height, colours }) => {
      const file = await window.testPictures.draw(width, height, colours);
      const bytes = new Uint8Array(await file.arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      return btoa(text);
    },
    { width, height, colours },
  );
  const chooser = page.waitForEvent('filechooser');
  // By key: a core modal opened before the studio lies above it.
  await page.locator('.ps-media-tile', { hasText: tile }).getByRole('button', { name: 'Upload / change' }).press('Enter');
  await (await chooser).setFiles({ name: 'me.png', mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') });
  await expect(page.locator('.velmo-crop-overlay')).toBeVisible();
}

test('a full save sends the profile, then the style, and repaints the sidebar; a bad name sends nothing', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  const writes = recordWrites(page);
  await openClientAs(page, site, users.alice);
  // The core's profile editor entry hands over to the studio.
  await page.evaluate(() => window.VelmoConnected.openProfileEditor());
  await expect(page.locator('.ps-editor-nav')).toBeVisible();
  await expect(page.getByRole('dialog', { name: 'Customize your Velmo profile' })).toBeVisible();
  await expect(page.locator('.ps-close')).toBeFocused();

  const name = page.locator('#psDisplayName');
  await name.fill('   ');
  await saveButton(page).click();
  await expect(toast(page)).toHaveText(NAME_RULE);
  // The field holds 48; a longer value set by script still meets the rule.
  await name.evaluate((field) => {
    field.value = 'n'.repeat(49);
    field.dispatchEvent(new Event('input'));
  });
  await page.evaluate(() => (document.getElementById('liveToast').textContent = ''));
  await saveButton(page).click();
  await expect(toast(page)).toHaveText(NAME_RULE);
  expect(writes).toEqual([]);

  await name.fill('  Alice Orbit ');
  await expect(page.locator('.ps-card-name')).toHaveText('Alice Orbit');
  await page.locator('[data-option="frame-orbit"]').click();
  await expect(page.locator('[data-option="frame-orbit"]')).toHaveClass(/active/);
  await expect(page.locator('[data-option="frame-orbit"]')).toBeFocused();
  await expect(page.locator('.ps-card')).toHaveAttribute('data-frame', 'orbit');
  await page.getByRole('button', { name: 'Choose nameplate artwork' }).click();
  await page.getByRole('button', { name: 'Neon Grid nameplate' }).click();
  await page.locator('.np-actions').getByRole('button', { name: 'Apply' }).click();
  await expect(page.locator('.ps-card-identity')).toHaveAttribute('data-nameplate', 'neon-grid');

  await saveButton(page).click();
  await expect(toast(page)).toHaveText('Profile saved and synced to Velmo');
  await expect(studio(page)).toHaveCount(0);
  await expect(page.locator('body')).not.toHaveClass(/profile-studio-open/);
  await expect(page.locator('#myName')).toHaveText('Alice Orbit');
  await expect(page.locator('#myName')).toHaveAttribute('data-ci-plate', 'neon-grid');
  expect(writes.map(({ method, path }) => `${method} ${path}`)).toEqual(['PATCH /v1/profile', 'PATCH /v1/profile-style']);
  expect(writes[0].body).toEqual({ displayName: 'Alice Orbit', about: '', status: 'available' });
  expect(Object.keys(writes[1].body).sort()).toEqual(Object.keys(DEFAULT_STYLE).sort());
  expect(writes[1].body).toMatchObject({ frame: 'orbit', nameplate: 'neon-grid', widgets: ['interests', 'favoriteGame'] });
  expect(await page.evaluate(() => window.VelmoProfileStudio.lastSaved)).toEqual(writes[1].body);
});

test('while a save runs the studio takes no edits, so it never closes over one it did not save', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, PEOPLE);
  await openClientAs(page, site, world.users.alice);
  await openStudio(page);
  await page.locator('#psDisplayName').fill('Alice Saved');
  const release = await holdRequests(page, '**/v1/profile');
  await saveButton(page).click();
  await expect(saveButton(page)).toHaveText('Saving…');

  // An edit tried now changes nothing: no field, choice or tile takes it.
  await page.locator('#psDisplayName').click({ force: true });
  await page.keyboard.type(' and more');
  await page.locator('.ps-choice[data-option="frame-halo"]').click({ force: true });
  await expect(page.locator('#psDisplayName')).toHaveValue('Alice Saved');
  await expect(page.locator('.ps-choice[data-option="frame-halo"]')).not.toHaveClass(/active/);

  release();
  await expect(toast(page)).toHaveText('Profile saved and synced to Velmo');
  await expect(studio(page)).toHaveCount(0);
  const { profile } = await backend.ok('/v1/me', { token: world.users.alice.token });
  expect(profile.display_name).toBe('Alice Saved');
  const { style } = await backend.ok('/v1/profile-style', { token: world.users.alice.token });
  expect(style.frame).toBe('none');
});

test('closing asks only about style and picture changes; a refusal keeps the studio open', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  const asked = answerDialogs(page, [false, true]);
  await openClientAs(page, site, users.alice);
  await page.locator('#themeBtn').focus();

  await openStudio(page);
  await page.locator('#psDisplayName').fill('Only the name');
  await page.locator('#psStatus').selectOption('busy');
  await page.locator('.ps-footer-actions').getByRole('button', { name: 'Cancel' }).click();
  await expect(studio(page)).toHaveCount(0);
  expect(asked).toEqual([]);
  await expect(page.locator('#themeBtn')).toBeFocused();

  await openStudio(page);
  await page.locator('[data-option="frame-halo"]').click();
  await page.locator('.ps-footer-actions').getByRole('button', { name: 'Cancel' }).click();
  expect(asked).toEqual(['Discard your unsaved profile changes?']);
  await expect(studio(page)).toBeVisible();
  await page.locator('.velmo-settings-backdrop').click({ position: { x: 5, y: 5 } });
  expect(asked).toHaveLength(2);
  await expect(studio(page)).toHaveCount(0);
  await expect(page.locator('.velmo-settings-backdrop')).toHaveCount(0);
});

test('a load failure is told and closes; a stored record with wrong fields opens with those fields at their defaults', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  await openClientAs(page, site, users.alice);
  const allow = { 'Access-Control-Allow-Origin': site.origin, 'Content-Type': 'application/json' };
  let answer = { status: 503, body: JSON.stringify({ error: 'Styles are resting' }) };
  await page.route('**/v1/profile-style', (route) =>
    route.request().method() === 'GET' ? route.fulfill({ headers: allow, ...answer }) : route.fallback(),
  );
  await page.evaluate(() => window.VelmoProfileStudio.open());
  await expect(toast(page)).toHaveText('Styles are resting');
  await expect(studio(page)).toHaveCount(0);
  await expect(page.locator('body')).not.toHaveClass(/profile-studio-open/);

  const stored = { frame: 7, effect: 'glow', widgets: 'interests', widgetText: null, wishlist: [5, '  kite  '], bannerColor: 'red' };
  answer = { status: 200, body: JSON.stringify({ style: stored }) };
  await openStudio(page);
  await expect(page.locator('.ps-card')).toHaveAttribute('data-frame', 'none');
  await expect(page.locator('.ps-card')).toHaveAttribute('data-effect', 'glow');
  await expect(page.locator('.ps-widget strong')).toHaveText(['Interests', 'Favorite game']);
  await page.getByRole('tab', { name: 'Wishlist' }).click();
  await expect(page.locator('.ps-wishlist-item span')).toHaveText(['5', 'kite']);
  await expect(page.locator('.ps-hex').first()).toHaveValue('#497f75');
});

test('an avatar is cropped, previewed and uploaded as WebP; Remove shows the initials and deletes it', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  const writes = recordWrites(page);
  await openClientAs(page, site, users.alice);
  const id = await page.evaluate(() => window.VelmoConnected.getState().me.id);
  await expect(page.locator('#mySidebarAvatar img')).toHaveCount(0);

  await openStudio(page);
  await uploadPicture(page, 'Profile picture');
  await page.getByRole('button', { name: 'Apply crop' }).click();
  await expect(page.locator('.velmo-crop-overlay')).toHaveCount(0);
  await expect(page.locator('.ps-card-avatar img')).toHaveCount(1);
  await saveButton(page).click();
  await expect(toast(page)).toHaveText('Profile saved and synced to Velmo');
  expect(writes.map(({ method, path }) => `${method} ${path}`)).toEqual([
    'PATCH /v1/profile',
    'PATCH /v1/profile-style',
    `POST /v1/media/user/${id}/avatar`,
  ]);
  expect(writes[2].body).toEqual({ mime: 'image/webp' });
  await expect(page.locator('#mySidebarAvatar img')).toHaveCount(1);

  writes.length = 0;
  await openStudio(page);
  await expect(page.locator('.ps-card-avatar img')).toHaveCount(1);
  await page.locator('.ps-media-tile', { hasText: 'Profile picture' }).getByRole('button', { name: 'Remove' }).click();
  await expect(page.locator('.ps-card-avatar')).toHaveText('AL');
  await saveButton(page).click();
  await expect(studio(page)).toHaveCount(0);
  expect(writes.map(({ method, path }) => `${method} ${path}`)).toEqual([
    'PATCH /v1/profile',
    'PATCH /v1/profile-style',
    `DELETE /v1/media/user/${id}/avatar`,
  ]);
  await expect(page.locator('#mySidebarAvatar img')).toHaveCount(0);
});

test('Escape closes the crop editor alone, then the picker alone, then the studio; a core modal behind stays open', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  await openClientAs(page, site, users.alice);
  await page.evaluate(() => window.VelmoConnected.showModal('Behind', '<p>Still here</p>'));
  await openStudio(page);
  await expect(page.locator('#liveOverlay')).toHaveCSS('z-index', '9350');

  await uploadPicture(page, 'Profile banner', { width: 1600, height: 600 });
  await expect(page.getByRole('dialog', { name: 'Edit banner' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.velmo-crop-overlay')).toHaveCount(0);
  await expect(studio(page)).toBeVisible();
  await expect(toast(page)).not.toHaveClass(/show/);

  await page.getByRole('button', { name: 'Choose nameplate artwork' }).press('Enter');
  await expect(page.locator('.np-overlay')).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(page.locator('.np-overlay')).toHaveCount(0);
  await expect(studio(page)).toBeVisible();

  // Tab stays inside the studio.
  await saveButton(page).focus();
  await page.keyboard.press('Tab');
  await expect(page.locator('.ps-close')).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(saveButton(page)).toBeFocused();

  await page.keyboard.press('Escape');
  await expect(studio(page)).toHaveCount(0);
  await expect(page.locator('#liveOverlay')).toHaveClass(/open/);
  await expect(page.locator('#liveModal h2')).toHaveText('Behind');
});

test('board and wishlist limits: widget texts stop at 140, wishlist items at 64, and a ninth item is refused', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  const seven = Array.from({ length: 7 }, (_, index) => `thing ${index}`);
  await backend.ok('/v1/profile-style', {
    method: 'PATCH',
    token: users.alice.token,
    body: { ...DEFAULT_STYLE, widgets: ['interests', 'favoriteGame', 'quote', 'links', 'about', 'mystery'], wishlist: seven },
  });
  const writes = recordWrites(page);
  const asked = answerDialogs(page, [null, 'q'.repeat(200), `  ${'w'.repeat(70)}  `]);
  await openClientAs(page, site, users.alice);
  await openStudio(page);

  const interests = page.locator('.ps-widget', { hasText: 'Interests' });
  await expect(interests).toContainText('Share your interests');
  await expect(page.locator('.ps-widget', { hasText: 'mystery' })).toContainText('Add details');
  await interests.getByRole('button', { name: 'Edit' }).click();
  await expect(interests).toContainText('Share your interests');
  await interests.getByRole('button', { name: 'Edit' }).click();
  await expect(interests).toContainText('q'.repeat(140));
  await page.getByRole('button', { name: '+ Add widget' }).click();
  await expect(toast(page)).toHaveText('You can add up to six widgets');
  await expect(page.locator('.ps-widget')).toHaveCount(6);

  await page.getByRole('tab', { name: 'Wishlist' }).click();
  await page.getByRole('button', { name: '+ Add item' }).click();
  await expect(page.locator('.ps-wishlist-item')).toHaveCount(8);
  await page.getByRole('button', { name: '+ Add item' }).click();
  await expect(toast(page)).toHaveText('Wishlist limit is eight items');
  expect(asked).toEqual(['Edit Interests', 'Edit Interests', 'Wishlist item (64 characters maximum)']);

  await saveButton(page).click();
  await expect(toast(page)).toHaveText('Profile saved and synced to Velmo');
  const style = writes.find((write) => write.path === '/v1/profile-style').body;
  expect(style.widgetText.interests).toBe('q'.repeat(140));
  expect(style.wishlist).toEqual([...seven, 'w'.repeat(64)]);
});

test("another member's card shows their style and public board, every text as text", async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, PEOPLE);
  const [label, quote, about] = HOSTILE_STRINGS;
  await backend.ok('/v1/profile', { method: 'PATCH', token: users.bob.token, body: { about } });
  await backend.ok('/v1/profile-style', {
    method: 'PATCH',
    token: users.bob.token,
    body: {
      ...DEFAULT_STYLE,
      bannerColor: '#7d4f89',
      themeColor: '#4562a3',
      nameStyle: 'serif',
      frame: 'bloom',
      effect: 'dots',
      widgets: ['quote', 'constructor', 'about', label.slice(0, 32)],
      widgetText: { quote },
    },
  });
  await openClientAs(page, site, users.alice);
  await page.evaluate(() => window.VelmoConnected.showMemberProfile('bob'));
  const card = page.locator('#memberProfileCard .velmo-profile-card');
  await expect(card.locator('.ps-public-board')).toBeVisible();
  await expect(card).toHaveAttribute('data-effect', 'dots');
  await expect(card.locator('.velmo-banner')).toHaveCSS('background-color', 'rgb(125, 79, 137)');
  // Nothing of the card's own look lies over the member's colour.
  expect(await paintedColours(card.locator('.velmo-banner'))).toEqual(Array(3).fill('rgb(125,79,137)'));
  await expect(card.locator('.ps-public-name')).toHaveAttribute('data-name-style', 'serif');
  await expect(card.locator('.ps-public-avatar')).toHaveAttribute('data-frame', 'bloom');

  const tiles = card.locator('.ps-public-widget');
  await expect(tiles.locator('strong')).toHaveText(['Favorite quote', 'constructor', 'About me', label.slice(0, 32)]);
  await expect(tiles.locator('p')).toHaveText([quote, 'Nothing shared yet', about, 'Nothing shared yet']);
  expect(await tiles.locator('strong, p').evaluateAll((nodes) => nodes.every((node) => node.classList.contains('velmo-user-text')))).toBe(true);
  await expectInert(page);

  await card.getByRole('tab', { name: 'Wishlist' }).click();
  await expect(card.locator('.ps-public-panel')).toHaveText('No wishlist items shared.');
  await expect(card.getByRole('tab', { name: 'Wishlist' })).toHaveAttribute('aria-selected', 'true');
  await card.getByRole('tab', { name: 'Activity' }).click();
  await expect(card.locator('.ps-public-panel')).toHaveText('No connected activity to display.');
});
