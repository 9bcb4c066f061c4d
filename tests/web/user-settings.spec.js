// The settings dialog and the account's synced preferences: the first record
// seeded from this browser, saves that reach the backend one at a time, the
// look and the message times that follow the record, the navigation search,
// the keyboard, and the settings button bound by two modules.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';

const isPreferences = (request, method) => request.method() === method && new URL(request.url()).pathname === '/v1/preferences';

// Every preferences request the page sends, with its JSON body.
function recordPreferences(page) {
  const sent = [];
  page.on('request', (request) => {
    if (isPreferences(request, 'PATCH')) sent.push({ method: 'PATCH', body: request.postDataJSON() });
    if (isPreferences(request, 'GET')) sent.push({ method: 'GET' });
  });
  return sent;
}

const patches = (sent) => sent.filter((entry) => entry.method === 'PATCH').map((entry) => entry.body);

// Bob in a group chat with one message from Alice at 21:05 UTC.
const WORLD = {
  users: [
    { handle: 'alice', displayName: 'Alice' },
    { handle: 'bob', displayName: 'Bob' },
  ],
  groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
};
const MESSAGE_AT = Date.UTC(2026, 2, 2, 21, 5) / 1000;

async function seedCrew(backend) {
  const world = await seedWorld(backend, WORLD);
  await backend.control('seed', { messages: [{ type: 'group', id: world.groups[0].id, sender: 'alice', body: 'late news', createdAt: MESSAGE_AT }] });
  return world;
}

async function openSettings(page, section) {
  await page.evaluate((key) => window.VelmoSettings.open(key), section);
  await expect(page.locator('#userSettings')).toBeVisible();
}

const nav = (page, key) => page.locator(`.us-nav-item[data-section="${key}"]`);

test('a first sign-in seeds the record from this browser; a later browser takes it unchanged', async ({ page, site, backend, browser }) => {
  const world = await seedCrew(backend);
  await page.addInitScript(() => {
    localStorage.setItem('velmo-beta-theme', 'dark');
    localStorage.setItem('velmo-alerts', 'on');
  });
  const sent = recordPreferences(page);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await expect.poll(() => patches(sent).length).toBe(1);
  expect(patches(sent)[0]).toEqual({ theme: 'dark', desktopNotifications: true, messageSounds: true });
  // The request was seen leaving; the record is stored once it is answered.
  await expect.poll(async () => (await backend.ok('/v1/preferences', { token: world.users.bob.token })).saved).toBe(true);

  const other = await browser.newContext();
  const later = await other.newPage();
  const laterSent = recordPreferences(later);
  await openAs(later, site, world.users.bob, { chatTools: true, settings: true });
  await expect(later.locator('body')).toHaveAttribute('data-theme', 'dark');
  await expect.poll(() => laterSent.some((entry) => entry.method === 'GET')).toBe(true);
  expect(patches(laterSent)).toEqual([]);
  expect(patches(sent)).toHaveLength(1);
  await other.close();
});

test('saves go out one at a time, and a failed save leaves the switch as it was', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await openSettings(page, 'accessibility');
  const order = [];
  page.on('request', (request) => isPreferences(request, 'PATCH') && order.push(`sent ${Object.keys(request.postDataJSON())[0]}`));
  page.on('requestfinished', (request) => isPreferences(request, 'PATCH') && order.push(`answered ${Object.keys(request.postDataJSON())[0]}`));

  await backend.control('delay', { path: '/v1/preferences', method: 'PATCH', ms: 400 });
  await page.getByRole('switch', { name: 'Reduce motion' }).click();
  await page.getByRole('switch', { name: 'Higher contrast' }).click();
  await expect(page.getByRole('switch', { name: 'Higher contrast' })).toHaveAttribute('aria-checked', 'true');
  expect(order).toEqual(['sent reducedMotion', 'answered reducedMotion', 'sent highContrast', 'answered highContrast']);
  await expect(page.locator('body')).toHaveAttribute('data-reduce-motion', 'true');
  await expect(page.locator('body')).toHaveAttribute('data-high-contrast', 'true');

  await backend.control('fail', { path: '/v1/preferences', method: 'PATCH', status: 500, error: 'Preferences are resting' });
  const motion = page.getByRole('switch', { name: 'Reduce motion' });
  await motion.click();
  await expect(page.locator('#liveToast')).toHaveText('Preferences are resting');
  await expect(motion).toBeEnabled();
  await expect(motion).toHaveAttribute('aria-checked', 'true');
  await expect(page.locator('body')).toHaveAttribute('data-reduce-motion', 'true');
  expect((await backend.ok('/v1/preferences', { token: world.users.bob.token })).preferences.reducedMotion).toBe(true);
});

test('dark and 120% give dark 18 px message text that survives a reload', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
  await expect(page.locator('#messages .message-text')).toHaveText('late news');
  await openSettings(page, 'appearance');
  await page.locator('.us-theme.dark').click();
  await expect(page.locator('.us-theme.dark')).toHaveAttribute('aria-pressed', 'true');
  await page.getByRole('combobox', { name: 'Chat text size' }).selectOption('120');
  await expect(page.locator('body')).toHaveAttribute('style', /--velmo-font-scale: 1.2/);

  const fontSize = () => page.locator('#messages .message-text').evaluate((node) => getComputedStyle(node).fontSize);
  expect(await fontSize()).toBe('18px');
  await page.reload();
  await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
  await expect(page.locator('#messages .message-text')).toHaveText('late news');
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'dark');
  await expect.poll(fontSize).toBe('18px');
});

test('an unknown stored time zone still renders the feed; UTC and the 24-hour clock apply to message times', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  // A record with a zone this browser does not know, as another device or
  // an older backend might have stored it.
  const { preferences } = await backend.ok('/v1/preferences', { token: world.users.bob.token });
  await page.route('**/v1/preferences', (route) => {
    if (route.request().method() !== 'GET') return route.fallback();
    return route.fulfill({
      headers: { 'Access-Control-Allow-Origin': site.origin },
      json: { saved: true, preferences: { ...preferences, timezone: 'Mars/Olympus' } },
    });
  });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
  await expect(page.locator('#messages .message-text')).toHaveText('late news');
  await expect(page.locator('#messages .velmo-message-time')).not.toBeEmpty();

  await openSettings(page, 'language');
  const zone = page.getByRole('combobox', { name: 'Timezone' });
  await expect(zone.locator('option').last()).toHaveText('Mars/Olympus');
  await expect(zone).toHaveValue('Mars/Olympus');
  await page.unroute('**/v1/preferences');

  await page.getByRole('switch', { name: 'Use 24-hour time' }).click();
  await expect(page.getByRole('switch', { name: 'Use 24-hour time' })).toHaveAttribute('aria-checked', 'true');
  await zone.selectOption('UTC');
  await expect(page.locator('#messages .velmo-message-time')).toHaveText('21:05');
  expect(problems).toEqual([]);
});

test('search, Escape over the shared modal, and closing', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await openSettings(page);
  await expect(page.locator('#usTopLabel')).toHaveText('Account info');
  await expect(nav(page, 'account')).toHaveAttribute('aria-current', 'page');

  await page.getByRole('searchbox', { name: 'Search settings' }).fill('DEV');
  await expect(page.locator('.us-nav-item:visible')).toHaveText(['Logged-in devices', 'Developer']);
  await expect(page.locator('.us-nav-group:visible .us-nav-heading')).toHaveText(['Account', 'Tools']);
  await page.getByRole('searchbox', { name: 'Search settings' }).fill('');
  await expect(page.locator('.us-nav-item:visible')).toHaveCount(15);

  await nav(page, 'developer').click();
  await expect(page.locator('#usTopLabel')).toHaveText('Developer');
  await expect(page.locator('#userSettings')).toContainText(world.users.bob.id);

  // The call engine's diagnostics open in the shared modal, above the dialog.
  await page.locator('#userSettings .us-row', { hasText: 'Call diagnostics' }).getByRole('button', { name: 'Open' }).click();
  await expect(page.locator('#liveModal h2')).toHaveText('Call connection');
  await expect(page.locator('#liveOverlay')).toHaveClass(/open/);
  expect(await page.locator('#liveOverlay').evaluate((node) => getComputedStyle(node).zIndex)).toBe('9350');
  await page.keyboard.press('Escape');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(page.locator('#userSettings')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#userSettings')).toHaveCount(0);
  await expect(page.locator('.velmo-settings-backdrop')).toHaveCount(0);
  await expect(page.locator('body')).not.toHaveClass(/settings-open/);

  await openSettings(page, 'privacy');
  await page.getByRole('button', { name: 'Log out' }).click();
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#userSettings')).toHaveCount(0);
});

test('the account row settings button, bound by the friends module too, opens one dialog with one load', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  // The friends module binds its row button to open() before this script loads.
  await expect(page.locator('#velmoSettings')).toHaveCount(1);
  await expect.poll(() => page.evaluate(() => document.body.dataset.reduceMotion)).toBe('false');
  const sent = recordPreferences(page);
  await page.locator('#velmoSettings').click();
  await expect(page.locator('#userSettings')).toBeVisible();
  await expect(page.locator('#usTopLabel')).toHaveText('Account info');
  await page.locator('.us-close').click();
  await expect(page.locator('#velmoSettings')).toBeFocused();
  expect(await page.locator('#userSettings').count()).toBe(0);
  expect(sent.filter((entry) => entry.method === 'GET')).toHaveLength(1);
});

test('the account security sections show only their part of the security panel', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await openSettings(page, 'devices');
  const editor = page.locator('#usSecurityEditor');
  await expect(editor.locator('.sec-section .sec-head')).toHaveText(['Active sessions']);
  await expect(editor.locator('.sec-intro')).toHaveCount(0);
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);

  await nav(page, 'connections').click();
  await expect(editor.locator('.sec-section .sec-head')).toHaveText(['Connected accounts']);
  await nav(page, 'security').click();
  await expect(editor.locator('.sec-section .sec-head')).toHaveText(['Sign-in methods', 'Passkeys', 'Recovery & verification']);

  // Moving on before the panel arrives: the late panel does not land in the
  // section shown now.
  await backend.control('delay', { path: '/v1/security/overview', ms: 500 });
  // Listened for before the clicks: on a slow machine the answer may land before they end.
  const lateOverview = page.waitForResponse((response) => new URL(response.url()).pathname === '/v1/security/overview');
  await nav(page, 'devices').click();
  await nav(page, 'appearance').click();
  await expect(page.locator('#usTopLabel')).toHaveText('Appearance');
  await lateOverview;
  await expect(page.locator('.sec-section')).toHaveCount(0);
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
});

test('the rail theme toggle changes the record only once it is the signed-in user\'s', async ({ page, site, backend }) => {
  const world = await seedCrew(backend);
  // Every load at sign-in fails, so no record is in hand.
  await page.route('**/v1/preferences', (route) =>
    route.request().method() === 'GET'
      ? route.fulfill({ status: 503, headers: { 'Access-Control-Allow-Origin': site.origin }, json: { error: 'Resting' } })
      : route.fallback(),
  );
  const sent = recordPreferences(page);
  await openAs(page, site, world.users.bob, { chatTools: true, settings: true });
  await expect.poll(() => sent.length).toBeGreaterThan(0);
  await page.locator('#themeBtn').click();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'dark');
  expect(patches(sent)).toEqual([]);
  await page.unroute('**/v1/preferences');

  await openSettings(page, 'appearance');
  await expect(page.locator('.us-theme.dark')).toHaveAttribute('aria-pressed', 'true');
  await page.locator('.us-close').click();
  await page.locator('#themeBtn').click();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'light');
  await expect.poll(() => patches(sent).at(-1)).toEqual({ theme: 'light' });
  await expect.poll(async () => (await backend.ok('/v1/preferences', { token: world.users.bob.token })).preferences.theme).toBe('light');
});
