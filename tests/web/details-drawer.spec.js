// The details drawer: when it can open, what it lists from the loaded
// messages, jumps into the feed, sharing the column with the member panel,
// its narrow-window form, and user text inside it.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const drawer = (page) => page.locator('#liveDetails');
const toggle = (page) => page.locator('#detailsToggle');
const drawerOpen = (page) => page.evaluate(() => window.VelmoContextDetails.getState().open);
const section = (page, title) => page.locator('.cd-section', { has: page.locator('h3', { hasText: title }) });

const WORLD = {
  users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }],
  spaces: [
    { name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general', topic: '', category: '' }] },
    { name: 'Empty Hall', owner: 'alice', channels: [] },
  ],
  groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }, { owner: 'alice', members: ['bob'], direct: true }],
};

async function seedMessages(backend, room, bodies) {
  const start = Date.UTC(2026, 2, 2, 9) / 1000;
  await seedWorld(backend, {
    messages: bodies.map((body, at) => ({ type: room.type, id: room.id, sender: at % 2 ? 'bob' : 'alice', body, createdAt: start + at * 60 })),
  });
}

// Adds a file to every message whose body starts with "file": the test seed
// writes no attachments, and the drawer reads only the loaded messages.
async function withFiles(page, backend, token, site) {
  await page.route('**/v1/messages?*', async (route) => {
    if (route.request().method() !== 'GET') return route.continue();
    const url = new URL(route.request().url());
    const answer = await backend.ok(`${url.pathname}${url.search}`, { token });
    for (const message of answer.messages) {
      if (message.body.startsWith('file')) message.attachment = { id: `a-${message.id}`, filename: `${message.body}.pdf`, content_type: 'application/pdf', byte_count: 10 };
    }
    return route.fulfill({ json: answer, headers: { 'access-control-allow-origin': site.origin } });
  });
}

// Alice, in a window `width` px wide, with the drawer of "Weekend Crew" open.
async function openCrewDrawer(page, site, backend, width) {
  const seeded = await seedWorld(backend, WORLD);
  await page.setViewportSize({ width, height: 800 });
  await openAs(page, site, seeded.users.alice);
  await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
  await toggle(page).click();
  await expect(drawer(page)).toBeVisible();
}

async function openOnPausedClock(page, site, user) {
  await page.clock.install({ time: new Date('2026-03-02T10:00:00Z') });
  await page.clock.pauseAt(new Date('2026-03-02T10:00:01Z'));
  await openAs(page, site, user, { chatTools: true });
}

test('opens only with something selected; the toggle names what is open', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, WORLD);
  await page.setViewportSize({ width: 1400, height: 800 });
  await openAs(page, site, seeded.users.alice);
  await expect(toggle(page)).toBeHidden();
  await page.evaluate(() => window.VelmoContextDetails.open());
  expect(await drawerOpen(page)).toBe(false);
  await expect(drawer(page)).toBeHidden();

  await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
  await expect(toggle(page)).toHaveText('Group info');
  await page.evaluate(() => {
    const direct = window.VelmoConnected.getState().groups.find((group) => group.is_direct);
    return window.VelmoConnected.openDirectRoom(direct);
  });
  await expect(toggle(page)).toHaveText('DM info');
  await page.locator('#spaceRail .rail-btn[title="Empty Hall"]').click();
  await expect(toggle(page)).toHaveText('Server info');
  await toggle(page).click();
  await expect(drawer(page).locator('.cd-header h2')).toHaveText('Server info');
  await expect(section(page, 'Quick actions').locator('.cd-action')).toHaveText(['View members', 'Invite a member', 'Server settings', 'Notification settings']);
  await expect(section(page, 'Get started')).toBeVisible();

  // Opening the drawer first replaces the skeleton's card; navigation goes on.
  await expect(page.locator('#conversationDetails')).toHaveCount(0);
  await page.locator('#spaceRail .rail-btn[title="Night Owl Club"]').click();
  await expect(toggle(page)).toHaveText('Channel info');
  await expect(toggle(page)).toHaveAttribute('aria-label', 'Channel info');
  await expect(toggle(page).locator('svg.velmo-icon')).toHaveCount(1);
  await expect(drawer(page).locator('.cd-name')).toHaveText('# general');
  await page.locator('#homeNav').click();
  await expect(page.locator('.velmo-home')).toBeVisible();
  expect(await drawerOpen(page)).toBe(false);
  await expect(toggle(page)).toBeHidden();
});

test('files and saved messages come from the loaded messages; jumps centre and highlight', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, WORLD);
  const channel = seeded.spaces[0].channels[0];
  await seedMessages(backend, { type: 'channel', id: channel.id }, ['file 1', 'file 2', 'plain 3', 'file 4', 'file 5', 'file 6', 'file 7', 'file 8']);
  await withFiles(page, backend, seeded.users.alice.token, site);
  await page.setViewportSize({ width: 1400, height: 800 });
  await openOnPausedClock(page, site, seeded.users.alice);
  await page.locator('#spaceRail .rail-btn[title="Night Owl Club"]').click();
  await expect(page.locator('#messages .message')).toHaveCount(8);
  await toggle(page).click();

  const files = section(page, 'Recent shared files').locator('.cd-message strong');
  await expect(files).toHaveText(['file 8.pdf', 'file 7.pdf', 'file 6.pdf', 'file 5.pdf', 'file 4.pdf', 'file 2.pdf']);
  await expect(section(page, 'Recent shared files').locator('.cd-message').first()).toHaveAttribute('aria-label', 'Jump to file 8.pdf');
  await expect(section(page, 'Saved messages')).toContainText('No bookmarked messages found in the loaded conversation.');

  // A bookmark shows at the next sync; one of a message not loaded never does.
  const ids = await page.evaluate(() => window.VelmoConnected.getState().feed.map((message) => message.id));
  await page.evaluate((saved) => localStorage.setItem('velmo-bookmarks', JSON.stringify(saved)), [ids[2], 'not-loaded']);
  await page.evaluate(() => window.VelmoShell.sync());
  await expect(section(page, 'Saved messages').locator('.cd-message strong')).toHaveText(['plain 3']);
  await expect(section(page, 'Saved messages').locator('.cd-message small')).toContainText('Alice · Mar 2');

  // A loaded message: the drawer closes and the row is highlighted for 1,400 ms.
  await section(page, 'Saved messages').locator('.cd-message').click();
  expect(await drawerOpen(page)).toBe(false);
  const row = page.locator(`#msg-${ids[2]}`);
  await expect(row).toHaveClass(/velmo-highlight/);
  await page.clock.runFor(1390);
  await expect(row).toHaveClass(/velmo-highlight/);
  await page.clock.runFor(20);
  await expect(row).not.toHaveClass(/velmo-highlight/);

  // A row the feed no longer holds: a toast, and the drawer stays closed.
  await toggle(page).click();
  await page.evaluate((id) => document.getElementById(`msg-${id}`).remove(), ids[7]);
  await section(page, 'Recent shared files').locator('.cd-message').first().click();
  await expect(page.locator('#liveToast')).toHaveText('That message is not in the recent messages loaded here.');
  expect(await drawerOpen(page)).toBe(false);
});

test('the drawer and the member panel share the column', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, WORLD);
  await page.setViewportSize({ width: 1400, height: 800 });
  await openAs(page, site, seeded.users.alice);
  await page.locator('#spaceRail .rail-btn[title="Night Owl Club"]').click();
  await expect(page.locator('#serverMembersPanel')).toBeVisible();
  await page.evaluate(() => localStorage.setItem('velmo-server-members-visible', 'shown-marker'));

  await toggle(page).click();
  await expect(page.locator('#serverMembersPanel')).toBeHidden();
  expect(await page.evaluate(() => localStorage.getItem('velmo-server-members-visible'))).toBe('shown-marker');
  // The next navigation keeps the panel shut while the drawer is open.
  await page.evaluate(() => window.VelmoShell.sync());
  await expect(page.locator('#serverMembersPanel')).toBeHidden();

  await page.locator('#serverMembersToggle').click();
  await expect(page.locator('#serverMembersPanel')).toBeVisible();
  expect(await drawerOpen(page)).toBe(false);
  await expect(drawer(page)).toBeHidden();
});

test('a column at 1,100 px, a floating drawer with a backdrop at 1,099 px; Escape closes', async ({ page, site, backend }) => {
  await openCrewDrawer(page, site, backend, 1100);
  const box = await drawer(page).boundingBox();
  expect(box.width).toBe(272);
  expect(await drawer(page).evaluate((node) => getComputedStyle(node).position)).not.toBe('fixed');
  await expect(page.locator('.cd-backdrop')).toBeHidden();

  await page.setViewportSize({ width: 1099, height: 800 });
  expect(await drawer(page).evaluate((node) => getComputedStyle(node).position)).toBe('fixed');
  await expect(page.locator('.cd-backdrop')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(drawer(page)).toBeHidden();
  await expect(page.locator('.cd-backdrop')).toBeHidden();

  await toggle(page).click();
  await expect(page.locator('#detailsClose')).toBeFocused();
  await page.locator('.cd-backdrop').click({ position: { x: 20, y: 400 } });
  expect(await drawerOpen(page)).toBe(false);
});

test('Escape over the open drawer closes only the dialog or pop-over on top of it', async ({ page, site, backend }) => {
  await openCrewDrawer(page, site, backend, 1400);
  for (const [open, layer] of [
    [() => page.locator('#addSpace').click(), page.locator('#liveOverlay.open')],
    [() => page.locator('#myName').click(), page.locator('#velmoAccountPopover')],
  ]) {
    await open();
    await expect(layer).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(layer).toHaveCount(0);
    expect(await drawerOpen(page)).toBe(true);
  }
  await page.keyboard.press('Escape');
  await expect(drawer(page)).toBeHidden();
});

test('hostile names, topics, file names and bodies render as text in the drawer', async ({ page, site, backend }) => {
  const [first] = HOSTILE_STRINGS;
  const seeded = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: first }, { handle: 'bob', displayName: HOSTILE_STRINGS[2] }],
    spaces: [{ name: first, description: first, owner: 'alice', members: ['bob'], channels: [{ name: 'general', topic: HOSTILE_STRINGS.join(' '), category: '' }] }],
  });
  const channel = seeded.spaces[0].channels[0];
  await seedMessages(backend, { type: 'channel', id: channel.id }, HOSTILE_STRINGS.map((text) => `file ${text}`));
  await withFiles(page, backend, seeded.users.alice.token, site);
  await page.setViewportSize({ width: 1400, height: 800 });
  await openAs(page, site, seeded.users.alice, { chatTools: true });
  await page.locator('#spaceRail .rail-btn').first().click();
  await expect(page.locator('#messages .message')).toHaveCount(HOSTILE_STRINGS.length);
  const ids = await page.evaluate(() => window.VelmoConnected.getState().feed.map((message) => message.id));
  await page.evaluate((saved) => localStorage.setItem('velmo-bookmarks', JSON.stringify(saved)), ids);
  await toggle(page).click();
  await expect(drawer(page).locator('.cd-heading p')).toHaveText(first);
  await expect(drawer(page).locator('.cd-description')).toHaveText(HOSTILE_STRINGS.join(' '));
  await expect(section(page, 'Recent shared files').locator('.cd-message strong').last()).toHaveText(`file ${HOSTILE_STRINGS[0]}.pdf`);
  await expect(section(page, 'Saved messages').locator('.cd-message')).toHaveCount(6);
  await expectInert(page);
});
