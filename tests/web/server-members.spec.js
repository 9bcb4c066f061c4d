// The server member panel beside the conversation: when it opens by itself,
// the remembered choice, groups and counts, search, and late answers. The
// tests call `sync` themselves after navigating, where the shell would.
import { expect, test } from './fixtures.js';
import { openAs, PNG_PIXEL, seedWorld } from './core-world.js';

const panel = (page) => page.locator('#serverMembersPanel');
const sync = (page) => page.evaluate(() => window.VelmoServerMembers.sync());

async function enterServer(page, name) {
  await page.locator(`#spaceRail .rail-btn[title="${name}"]`).click();
  await expect(page.locator('#spaceName')).toHaveText(name);
  await sync(page);
}

const world = {
  users: [
    { handle: 'olga', displayName: 'Olga' },
    { handle: 'zed', displayName: 'Zed' },
    { handle: 'amy', displayName: 'Amy' },
    { handle: 'ben', displayName: 'Ben' },
  ],
  spaces: [
    { name: 'Crew', owner: 'olga', members: ['zed', { handle: 'amy', role: 'admin' }, 'ben'], channels: [{ name: 'general' }] },
    { name: 'Quiet', owner: 'ben', members: ['olga'], channels: [{ name: 'hush' }] },
  ],
};

test('opens by itself on a wide window only, and a choice made by hand survives a reload', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, world);
  await page.setViewportSize({ width: 1000, height: 800 });
  await openAs(page, site, seeded.users.olga);
  await sync(page);
  await expect(page.locator('#serverMembersToggle')).toBeHidden();
  await enterServer(page, 'Crew');
  await expect(page.locator('#serverMembersToggle')).toBeVisible();
  await expect(panel(page)).toBeHidden();

  await page.setViewportSize({ width: 1280, height: 800 });
  await sync(page);
  await expect(panel(page)).toBeVisible();
  await expect(page.locator('#appView')).toHaveClass(/server-members-open/);
  await expect(page.locator('#serverMembersToggle')).toHaveAttribute('aria-expanded', 'true');

  await page.getByRole('button', { name: 'Hide member list' }).click();
  await expect(panel(page)).toBeHidden();
  expect(await page.evaluate(() => localStorage.getItem('velmo-server-members-visible'))).toBe('false');
  await page.reload();
  await expect(page.locator('#appView')).toBeVisible();
  await enterServer(page, 'Crew');
  await expect(panel(page)).toBeHidden();
  await page.getByRole('button', { name: 'Show server members' }).click();
  await expect(panel(page)).toBeVisible();

  // Going Home closes it without changing the choice.
  await page.locator('#homeNav').click();
  await sync(page);
  await expect(panel(page)).toBeHidden();
  await expect(page.locator('#serverMembersToggle')).toBeHidden();
  expect(await page.evaluate(() => localStorage.getItem('velmo-server-members-visible'))).toBe('true');

  // Escape outside the search field closes it, remembers that, and focuses the toggle.
  await enterServer(page, 'Crew');
  await expect(panel(page)).toBeVisible();
  await page.locator('#serverMembersSearch').focus();
  await page.keyboard.press('Escape');
  await expect(panel(page)).toBeVisible();
  await page.locator('.smp-person').first().focus();
  await page.keyboard.press('Escape');
  await expect(panel(page)).toBeHidden();
  await expect(page.locator('#serverMembersToggle')).toBeFocused();
  expect(await page.evaluate(() => localStorage.getItem('velmo-server-members-visible'))).toBe('false');
});

test('groups, counts, badges and search, with "+" after a capped total', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, world);
  await page.setViewportSize({ width: 1280, height: 800 });
  await openAs(page, site, seeded.users.olga);
  await enterServer(page, 'Crew');
  await expect(page.locator('.smp-count')).toHaveText('(4)');
  await expect(page.locator('.smp-group-label')).toHaveText(['Owner & administrators — 2', 'Members — 2']);
  await expect(page.locator('.smp-person-name')).toHaveText(['Olga', 'Amy', 'Ben', 'Zed']);
  await expect(page.locator('.smp-badge')).toHaveText(['Owner', 'Admin']);
  await expect(page.locator('.smp-person').first()).toHaveAttribute('aria-label', 'View profile of Olga, @olga');

  await page.locator('#serverMembersSearch').fill('ZE');
  await expect(page.locator('.smp-person-name')).toHaveText(['Zed']);
  await page.locator('#serverMembersSearch').fill('nobody');
  await expect(page.locator('#serverMembersResults')).toHaveText('No members match this search.');

  // A capped list with a role name: the count gets "+", the search finds the role.
  const allow = { 'Access-Control-Allow-Origin': site.origin, 'Content-Type': 'application/json' };
  await page.route('**/v1/spaces/*/members', (route) => route.fulfill({
    status: 200,
    headers: allow,
    body: JSON.stringify({
      count: 3,
      truncated: true,
      members: [
        { id: 'a', display_name: 'Quinn', handle: 'quinn', role: 'member', role_names: 'Moderator, Helper', avatar_rev: 0 },
        { id: 'b', display_name: 'Rae', handle: 'rae', role: 'member', role_names: '', avatar_rev: 0 },
      ],
    }),
  }));
  await page.locator('#serverMembersSearch').fill('helper');
  await page.getByRole('button', { name: 'Refresh server members' }).click();
  await expect(page.locator('.smp-count')).toHaveText('(3+)');
  await expect(page.locator('.smp-person-name')).toHaveText(['Quinn']);
  await expect(page.locator('.smp-badge')).toHaveText(['Moderator']);
});

test('a slow load for one server is dropped once another server is open', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, world);
  const [crew] = seeded.spaces;
  await page.setViewportSize({ width: 1280, height: 800 });
  await openAs(page, site, seeded.users.olga);
  await backend.control('delay', { path: `/v1/spaces/${crew.id}/members`, ms: 800 });
  const crewAnswered = page.waitForResponse((response) => response.url().endsWith(`/v1/spaces/${crew.id}/members`));
  await enterServer(page, 'Crew');
  await expect(page.locator('#serverMembersResults')).toHaveText('Loading server members…');
  await enterServer(page, 'Quiet');
  await expect(page.locator('.smp-person-name')).toHaveText(['Ben', 'Olga']);
  await crewAnswered;
  await expect(page.locator('.smp-count')).toHaveText('(2)');
  await expect(page.locator('.smp-person-name')).toHaveText(['Ben', 'Olga']);
  expect(await page.evaluate(() => window.VelmoServerMembers.getState().serverId)).toBe(seeded.spaces[1].id);
});

test('an open panel reloads its list every 30 seconds', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, world);
  await page.clock.install();
  await page.setViewportSize({ width: 1280, height: 800 });
  let loads = 0;
  page.on('request', (request) => { if (request.url().endsWith('/members')) loads += 1; });
  await openAs(page, site, seeded.users.olga);
  await enterServer(page, 'Crew');
  await expect(page.locator('.smp-person-name')).toHaveCount(4);
  expect(loads).toBe(1);
  await page.clock.runFor(30_000);
  await expect.poll(() => loads).toBe(2);
});

test('a member picture shows in the panel and in the servers dialog list, and repaints fetch it no more', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, world);
  const { zed } = seeded.users;
  await backend.ok(`/v1/media/user/${zed.id}/avatar`, { method: 'POST', token: zed.token, body: { mime: 'image/png', data: PNG_PIXEL.toString('base64') } });
  const fetches = [];
  page.on('request', (request) => new URL(request.url()).pathname === `/v1/media/user/${zed.id}/avatar` && fetches.push(request));
  await page.setViewportSize({ width: 1280, height: 800 });
  await openAs(page, site, seeded.users.olga);
  await enterServer(page, 'Crew');
  const shown = (image) => image.evaluate((node) => node.complete && node.naturalWidth > 0);
  const panelPicture = page.locator('.smp-person', { hasText: 'Zed' }).locator('.smp-avatar img');
  await expect.poll(() => shown(panelPicture)).toBe(true);
  await expect(page.locator('.smp-person', { hasText: 'Amy' }).locator('.smp-avatar')).toHaveText('AM');

  // Repaints: a search that hides and brings back the tile, and a navigation sync.
  await page.locator('#serverMembersSearch').fill('amy');
  await page.locator('#serverMembersSearch').fill('');
  await sync(page);
  await expect.poll(() => shown(panelPicture)).toBe(true);
  expect(fetches).toHaveLength(1);

  const openList = async () => {
    await page.evaluate(() => window.VelmoServers.overview(window.VelmoConnected.getState().space));
    await page.getByRole('button', { name: 'View members' }).click();
  };
  await openList();
  const listPicture = page.locator('.velmo-styled-member-row', { hasText: 'Zed' }).locator('.velmo-styled-member-avatar img');
  await expect.poll(() => shown(listPicture)).toBe(true);
  const afterList = fetches.length;
  await page.getByRole('button', { name: 'Back to settings' }).click();
  await openList();
  await expect.poll(() => shown(listPicture)).toBe(true);
  expect(fetches).toHaveLength(afterList);
});

test('Escape over the panel closes only the layer on top: a dialog, the pop-over, the console', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, world);
  await page.setViewportSize({ width: 1280, height: 800 });
  await openAs(page, site, seeded.users.olga);
  await enterServer(page, 'Crew');
  await expect(panel(page)).toBeVisible();
  const overlay = page.locator('#liveOverlay');
  const layers = [
    ['profile card', () => page.locator('.smp-person', { hasText: 'Zed' }).click(), page.locator('#liveOverlay.open')],
    ['server wizard', () => page.locator('#addSpace').click(), page.locator('#liveOverlay.open')],
    ['account pop-over', () => page.locator('#myName').click(), page.locator('#velmoAccountPopover')],
    ['settings console', () => page.evaluate(() => window.VelmoServers.settings(window.VelmoConnected.getState().space)), page.locator('#serverAdmin')],
  ];
  for (const [name, open, layer] of layers) {
    await open();
    await expect(layer, name).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(layer, name).toHaveCount(0);
    await expect(panel(page), name).toBeVisible();
  }
  await expect(overlay).not.toHaveClass(/open/);
  expect(await page.evaluate(() => localStorage.getItem('velmo-server-members-visible'))).toBeNull();
  await page.locator('.smp-person').first().focus();
  await page.keyboard.press('Escape');
  await expect(panel(page)).toBeHidden();
});
