// Message alerts and the server menu between two people: background messages
// and mentions raise a notification and the two-note tone; a focused window,
// busy presence, switched-off alerts and a muted server raise none. The
// browser's notification and audio services are stand-ins that record what
// the page asks of them; every page timer runs on the paused page clock.
import { expect, test } from './fixtures.js';
import {
  alertLog,
  CREW_AND_SERVER,
  feedTexts,
  openGroup,
  openOnClock,
  openServer,
  personPage,
  seedWorld,
  sendAs,
  stepUntil,
  stubAlertServices,
} from './features-world.js';

const TONE = [
  [650, 0],
  [890, 0.14],
];

const alertsOn = () => localStorage.setItem('velmo-alerts', 'on');

async function bobWatching(page, site, world, { init = [alertsOn] } = {}) {
  await page.addInitScript(stubAlertServices);
  for (const script of init) await page.addInitScript(script);
  await openOnClock(page, site, world.users.bob);
}

// Waits until the page has drawn `text`, the last message sent to it.
const arrived = (page, text) => stepUntil(page, async () => (await feedTexts(page).allTextContents()).includes(text));

// A server whose members are alerted only when mentioned, made the way the
// creation wizard makes a community server.
async function mentionsServer(backend, world) {
  const { space } = await backend.ok('/v1/spaces', {
    method: 'POST',
    token: world.users.alice.token,
    body: { name: 'Big Community', audience: 'community' },
  });
  await backend.ok(`/v1/spaces/${space.id}/invite`, { method: 'POST', token: world.users.alice.token, body: { handle: 'bob' } });
  const { channels } = await backend.ok(`/v1/spaces/${space.id}/channels`, { token: world.users.alice.token });
  return { space, channel: { type: 'channel', id: channels[0].id } };
}

test('background messages and mentions raise one notification each and the tone; a focused window and own messages do not', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  const group = { type: 'group', id: world.groups[0].id };
  await backend.control('seed', { messages: [{ type: 'group', id: group.id, sender: 'alice', body: 'already here' }] });
  const community = await mentionsServer(backend, world);
  await bobWatching(page, site, world);
  await openGroup(page, 'Weekend Crew');
  // Opening the conversation showed unread messages without an alert.
  expect(await alertLog(page)).toEqual({ notifications: [], tones: [], permissionAsked: 0 });

  await sendAs(backend, world.users.alice, group, 'first');
  await sendAs(backend, world.users.alice, group, `second ${'y'.repeat(150)}`);
  await arrived(page, `second ${'y'.repeat(150)}`);
  let log = await alertLog(page);
  // Both came in one reload: one notification, for the later message.
  expect(log.notifications).toEqual([
    { title: 'Alice in Weekend Crew', body: `second ${'y'.repeat(113)}`, tag: `velmo-group:${group.id}` },
  ]);
  expect(log.tones).toEqual([TONE]);

  await sendAs(backend, world.users.bob, group, 'from my phone');
  await arrived(page, 'from my phone');
  await page.evaluate(() => (window.pageFocused = true));
  await sendAs(backend, world.users.alice, group, 'while you look');
  await arrived(page, 'while you look');
  await page.evaluate(() => (window.pageFocused = false));
  log = await alertLog(page);
  expect(log.notifications).toHaveLength(1);
  expect(log.tones).toHaveLength(1);

  // In a server set to mentions only a message naming @bob alerts.
  await openServer(page, 'Big Community');
  await sendAs(backend, world.users.alice, community.channel, 'hello everyone');
  await arrived(page, 'hello everyone');
  await sendAs(backend, world.users.alice, community.channel, 'mail bob@example.com');
  await arrived(page, 'mail bob@example.com');
  expect((await alertLog(page)).notifications).toHaveLength(1);
  await sendAs(backend, world.users.alice, community.channel, 'over to you, @BOB.');
  await arrived(page, 'over to you, @BOB.');
  log = await alertLog(page);
  expect(log.notifications.at(-1)).toEqual({
    title: 'Alice in general',
    body: 'over to you, @BOB.',
    tag: `velmo-channel:${community.channel.id}`,
  });
  expect(log.tones).toEqual([TONE, TONE]);
});

test('busy presence, switched-off alerts and a switched-off tone', async ({ browser, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  const group = { type: 'group', id: world.groups[0].id };
  const cases = [
    { name: 'busy', status: 'busy', init: [alertsOn], notifications: 0, tones: 0 },
    // The tone never plays while alerts are off, whatever its own switch says.
    { name: 'alerts off', init: [], notifications: 0, tones: 0 },
    { name: 'tone off', init: [alertsOn, () => localStorage.setItem('velmo-alert-sounds', 'off')], notifications: 1, tones: 0 },
    { name: 'no permission', init: [alertsOn, () => (window.Notification.permission = 'default')], notifications: 0, tones: 1 },
  ];
  for (const [i, setup] of cases.entries()) {
    await backend.ok('/v1/profile', { method: 'PATCH', token: world.users.bob.token, body: { status: setup.status ?? 'available' } });
    const context = await browser.newContext();
    const page = await context.newPage();
    await bobWatching(page, site, world, { init: setup.init });
    await openGroup(page, 'Weekend Crew');
    await sendAs(backend, world.users.alice, group, `message ${i}`);
    await arrived(page, `message ${i}`);
    const log = await alertLog(page);
    expect([log.notifications.length, log.tones.length], setup.name).toEqual([setup.notifications, setup.tones]);
    await context.close();
  }
});

test('the server menu: entries by rights, a per-device mute that holds, and the copied link', async ({ page, browser, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  const [space] = world.spaces;
  const general = { type: 'channel', id: space.channels[0].id };
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.origin });
  await bobWatching(page, site, world);
  await openServer(page, 'Night Owl Club');
  const menu = page.getByRole('menu');
  const serverButton = page.locator('#spaceRail .rail-btn[title="Night Owl Club"]');

  await serverButton.click({ button: 'right' });
  await expect(menu.locator('.velmo-context-heading')).toHaveText('Night Owl Club');
  await expect(menu.getByRole('menuitem')).toHaveText([
    '↗   Open workspace',
    '➕   Create text channel',
    '👤   Invite member',
    '✎   Server settings',
    '🔕   Mute notifications',
    '🔔   Notification preferences',
    '🔗   Copy workspace link',
    '#   Copy workspace ID',
  ]);
  // Bob is a plain member.
  for (const name of ['Create text channel', 'Invite member', 'Server settings']) {
    await expect(menu.getByRole('menuitem', { name })).toBeDisabled();
  }
  await menu.getByRole('menuitem', { name: 'Copy workspace link' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Link copied');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`${site.origin}/beta/?space=${space.id}`);

  await serverButton.click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Mute notifications' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Workspace notification preference saved');
  expect(await page.evaluate(() => [localStorage.getItem('velmo-muted-spaces'), localStorage.getItem('velmo-bookmarks')])).toEqual([
    JSON.stringify([space.id]),
    '[]',
  ]);
  await sendAs(backend, world.users.alice, general, 'muted one');
  await arrived(page, 'muted one');

  // The mute belongs to this device and survives a reload.
  await page.reload();
  await openServer(page, 'Night Owl Club');
  await sendAs(backend, world.users.alice, general, 'muted two');
  await arrived(page, 'muted two');
  expect((await alertLog(page)).notifications).toEqual([]);
  await serverButton.click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Unmute notifications' }).click();
  await sendAs(backend, world.users.alice, general, 'heard');
  await arrived(page, 'heard');
  expect((await alertLog(page)).notifications.map((n) => n.body)).toEqual(['heard']);

  // The owner may use every entry; "Create text channel" selects the server first.
  const alice = await personPage(browser, site, world.users.alice);
  await alice.locator('#spaceRail .rail-btn[title="Night Owl Club"]').click({ button: 'right' });
  for (const name of ['Create text channel', 'Invite member', 'Server settings']) {
    await expect(alice.getByRole('menuitem', { name })).toBeEnabled();
  }
  await alice.getByRole('menuitem', { name: 'Create text channel' }).click();
  await expect(alice.locator('#liveModal h2')).toHaveText('New text channel');
  await expect(alice.locator('#crumbSpace')).toHaveText('Night Owl Club');
  await alice.context().close();
});

test('the server options button opens the menu below itself when used from the keyboard', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  await bobWatching(page, site, world);
  await openServer(page, 'Night Owl Club');
  await page.locator('#spaceMenu').focus();
  await page.keyboard.press('Enter');
  const menu = page.getByRole('menu');
  await expect(menu).toBeVisible();
  const [button, box] = [await page.locator('#spaceMenu').boundingBox(), await menu.boundingBox()];
  const viewport = page.viewportSize();
  expect(box.x).toBeCloseTo(Math.min(button.x, viewport.width - box.width - 8), 0);
  expect(box.y).toBeCloseTo(Math.min(button.y + button.height, viewport.height - box.height - 8), 0);
  await page.keyboard.press('Escape');
  await expect(menu).toBeHidden();
});

test('the alert settings without the settings module: permission, the switches and their storage', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  await bobWatching(page, site, world, { init: [] });
  await openGroup(page, 'Weekend Crew');
  const openSettings = async () => {
    await page.getByRole('button', { name: '🔔  Alerts' }).click();
    await expect(page.locator('#liveModal h2')).toHaveText('Message notifications');
  };
  const panel = page.locator('#velmoNotifRoot .velmo-notification-dialog');
  const stored = () => page.evaluate(() => [localStorage.getItem('velmo-alerts'), localStorage.getItem('velmo-alert-sounds')]);
  const toast = page.locator('#liveToast');

  await openSettings();
  await expect(panel.locator('p')).toHaveText(
    "Velmo can show browser notifications and play a sound when a new message arrives while the tab is in the background. Keep the tab open; push alerts after closing the browser aren't supported yet.",
  );
  await page.evaluate(() => (window.Notification.nextAnswer = 'denied'));
  await panel.getByRole('button', { name: 'Enable desktop notifications' }).click();
  await expect(toast).toHaveText('Allow notifications in browser site settings');
  expect(await stored()).toEqual([null, null]);
  await page.evaluate(() => (window.Notification.nextAnswer = 'granted'));
  await panel.getByRole('button', { name: 'Enable desktop notifications' }).click();
  await expect(toast).toHaveText('Desktop notifications enabled');
  await expect(panel).toHaveCount(0);
  await expect(page.locator('#liveOverlay')).toHaveClass(/open/);
  expect(await stored()).toEqual(['on', null]);
  await page.locator('#modalClose').click();

  await openSettings();
  await panel.getByRole('button', { name: 'Sound: On' }).click();
  await expect(panel.getByRole('button', { name: 'Sound: Off' })).toBeVisible();
  expect((await alertLog(page)).tones).toEqual([]);
  await panel.getByRole('button', { name: 'Sound: Off' }).click();
  expect((await alertLog(page)).tones).toEqual([TONE]);
  await panel.getByRole('button', { name: 'Sound: On' }).click();
  expect(await stored()).toEqual(['on', 'off']);
  await panel.getByRole('button', { name: 'Turn off desktop notifications' }).click();
  await expect(toast).toHaveText('Notifications off');
  expect(await stored()).toEqual(['off', 'off']);

  // The synced preferences overwrite both switches.
  await page.evaluate(() => window.VelmoFeatures.applyPreferences({ desktopNotifications: true, messageSounds: true }));
  expect(await stored()).toEqual(['on', 'on']);

  // A browser without notifications says so.
  await page.locator('#modalClose').click();
  await page.evaluate(() => {
    delete window.Notification;
    window.VelmoFeatures.applyPreferences({ desktopNotifications: false, messageSounds: true });
  });
  await openSettings();
  await panel.getByRole('button', { name: 'Enable desktop notifications' }).click();
  await expect(toast).toHaveText("This browser doesn't support desktop notifications");
  expect((await alertLog(page)).permissionAsked).toBe(2);
});

test('the settings module, when loaded, takes over the alert settings', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  await page.addInitScript(() => {
    window.VelmoSettings = { open: (section) => (window.openedSettings = section) };
  });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await page.getByRole('button', { name: '🔔  Alerts' }).click();
  expect(await page.evaluate(() => window.openedSettings)).toBe('notifications');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
});
