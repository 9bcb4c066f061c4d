// The shell chrome: the Home dashboard, the sidebar's Home and server trees,
// the icon layer's redraws, and user text on Home.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';
import { openOnClock, openServer } from './features-world.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const app = (page) => page.locator('#appView');

test('a new user sees the greeting, the empty boxes and the sidebar\'s create entry', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice Smith' }] });
  await openAs(page, site, seeded.users.alice);
  const home = page.locator('#messages .velmo-home');
  await expect(home.locator('h1')).toHaveText('Good to see you, Alice.');
  await expect(home.locator('.home-action strong')).toHaveText(['Create a server', 'Join a server', 'Start a group chat', 'Add friends']);
  await expect(home.locator('.home-servers')).toContainText('A space to call your own');
  await expect(home.locator('.home-groups')).toContainText('Keep your circle close');
  await expect(page.locator('#shellServerList .nav-item')).toHaveText(['+ Create a server']);
  await expect(page.locator('#spaceName')).toHaveText('Home');
  await expect(page.locator('#spaceKind')).toHaveText('VELMO');
  await expect(app(page)).toHaveClass(/is-home/);
  await expect(page.locator('.thread-title')).toBeHidden();
  await expect(page.locator('.compose-wrap')).toBeHidden();
  await expect(page.locator('#inviteBtn')).toBeHidden();
  await expect(page.locator('#detailsToggle')).toBeHidden();

  // The create entries open the wizard; the group card opens the core's dialog.
  await page.evaluate(() => {
    window.opened = [];
    window.VelmoServers.open = () => window.opened.push('create');
    window.VelmoServers.join = () => window.opened.push('join');
  });
  await page.locator('#shellServerList .nav-item').click();
  await home.locator('.home-action').nth(1).click();
  await home.locator('.home-servers .button').click();
  expect(await page.evaluate(() => window.opened)).toEqual(['create', 'join', 'create']);
  await home.locator('.home-action').nth(2).click();
  await expect(page.locator('#liveOverlay')).toHaveClass(/open/);
});

test('inside a server the sidebar shows only its tree; Home shows the Home tree again', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }],
    spaces: [{ name: 'Night Owl Club', kind: 'gaming', owner: 'alice', members: ['bob'], channels: [{ name: 'general', topic: '', category: '' }] }],
    groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }, { owner: 'alice', members: ['bob'], direct: true }],
  });
  await openAs(page, site, seeded.users.alice);
  const home = page.locator('#messages .velmo-home');
  await expect(home.locator('.home-server')).toHaveText([/NINight Owl ClubFriends & community/]);
  await expect(home.locator('.home-group')).toHaveText([/WEWeekend Crew/]);
  await expect(page.locator('#shellServerList .nav-item')).toHaveText(['Night Owl Club']);
  await expect(page.locator('#spaceNav')).toBeHidden();
  await expect(page.locator('.shell-nav')).toBeVisible();

  await home.locator('.home-server').click();
  await expect(page.locator('#threadHeading')).toContainText('general');
  await expect(app(page)).toHaveClass(/has-space/);
  await expect(app(page)).not.toHaveClass(/is-home/);
  await expect(page.locator('#spaceNav')).toBeVisible();
  for (const hidden of ['.shell-nav', '.velmo-friends-nav', '#shellServerList', '#groupList', '.space-content > .nav-caption']) {
    await expect(page.locator(hidden)).toBeHidden();
  }
  await expect(page.locator('#spaceName')).toHaveAttribute('role', 'button');

  await page.locator('#homeNav').click();
  await expect(app(page)).not.toHaveClass(/has-space/);
  await expect(page.locator('#spaceNav')).toBeHidden();
  await expect(page.locator('.shell-nav')).toBeVisible();
  await expect(page.locator('.velmo-friends-nav')).toBeVisible();
  await expect(page.locator('#groupList')).toBeVisible();
  // Home's header is no longer the server's settings button.
  const name = page.locator('#spaceName');
  await expect(name).toHaveText('Home');
  for (const attribute of ['role', 'tabindex', 'title']) await expect(name).not.toHaveAttribute(attribute, /.*/);
  expect(await name.evaluate((node) => [node.onclick, node.onkeydown])).toEqual([null, null]);

  // A group row opens the sidebar's entry at the same position.
  await home.locator('.home-group').click();
  await expect(page.locator('#threadHeading')).toContainText('Weekend Crew');
  await expect(page.locator('.compose-wrap')).toBeVisible();
});

test('icons: the mic slashes at the next frame while muted', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await page.clock.install({ time: new Date('2026-03-02T09:00:00Z') });
  await page.clock.pauseAt(new Date('2026-03-02T09:00:01Z'));
  // The account row's mic button, driven by a stand-in call engine.
  await page.route('**/beta/voice.js*', (route) => route.abort());
  await page.addInitScript(() => {
    const status = { muted: false, deafened: false };
    window.VelmoVoice = { getStatus: () => ({ ...status }), toggleMute: () => (status.muted = !status.muted), toggleDeafen() {} };
  });
  await openAs(page, site, seeded.users.alice);
  await page.clock.runFor(20);
  const strokes = () => page.locator('#velmoMic svg.velmo-icon path').count();
  expect(await strokes()).toBe(3);
  await expect(page.locator('#homeNav svg.velmo-icon')).toHaveCount(1);
  await expect(page.locator('#themeBtn')).toHaveAttribute('aria-label', 'Switch theme');
  await expect(page.locator('#accountBtn')).toHaveAttribute('aria-label', 'Edit your profile');
  await expect(page.locator('.shell-nav-home')).toHaveText('Home');
  await expect(page.locator('.home-action').first().locator('.home-action-icon svg.velmo-icon')).toHaveCount(1);

  await page.locator('#velmoMic').click();
  await expect(page.locator('#velmoMic')).toHaveClass(/active/);
  expect(await strokes()).toBe(3);
  await page.clock.runFor(20);
  expect(await strokes()).toBe(4);
  await page.locator('#velmoMic').click();
  await expect(page.locator('#velmoMic')).not.toHaveClass(/active/);
  await page.clock.runFor(20);
  expect(await strokes()).toBe(3);
});

test('a settled page with every script loaded stays still: no runaway icon passes', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', channels: [{ name: 'general', topic: '', category: '' }] }],
  });
  // Settled: the opening's loads and the live socket's first reload are in.
  await openOnClock(page, site, seeded.users.alice);
  await openServer(page, 'Night Owl Club');
  await page.clock.runFor(100);
  await expect(page.locator('#channelList .symbol svg.velmo-icon')).toHaveCount(1);
  await page.evaluate(() => {
    window.changes = 0;
    new MutationObserver((records) => (window.changes += records.length)).observe(document.getElementById('appView'), {
      subtree: true, childList: true, attributes: true, characterData: true,
    });
  });
  await page.clock.runFor(2000);
  expect(await page.evaluate(() => window.changes)).toBe(0);
});

test('hostile names render as text on Home, and a server icon that is no picture shows initials', async ({ page, site, backend }) => {
  const names = HOSTILE_STRINGS;
  const seeded = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: names[0] }, { handle: 'bob', displayName: 'Bob' }],
    spaces: names.map((name) => ({ name, description: name, owner: 'alice', channels: [{ name: 'general', topic: name, category: '' }] })),
    groups: names.map((name) => ({ name, topic: name, owner: 'alice', members: ['bob'] })),
  });
  const outside = [];
  await page.route('https://pictures.example.test/**', (route) => {
    outside.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'image/png', body: '' });
  });
  // The backend keeps only picture data; the stored value comes through the route.
  await page.route('**/v1/spaces', async (route) => {
    if (route.request().method() !== 'GET') return route.continue();
    const answer = await backend.ok('/v1/spaces', { token: seeded.users.alice.token });
    answer.spaces[0].icon_data = 'https://pictures.example.test/icon.png';
    return route.fulfill({ json: answer, headers: { 'access-control-allow-origin': site.origin } });
  });
  await openAs(page, site, seeded.users.alice);
  const home = page.locator('#messages .velmo-home');
  await expect(home.locator('.home-server')).toHaveCount(names.length);
  for (const name of names) {
    await expect(home.locator('.home-server strong', { hasText: name })).toHaveCount(1);
    await expect(home.locator('.home-group strong', { hasText: name })).toHaveCount(1);
  }
  await expect(home.locator('.home-server img')).toHaveCount(0);
  await expect(page.locator('#spaceRail img')).toHaveCount(0);
  expect(outside).toEqual([]);
  await expectInert(page);
});
