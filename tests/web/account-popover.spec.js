// The account pop-over: presence, Escape with the sidebar drawer open, the
// account-row voice and settings controls, the settings rows and sign-out.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const toast = (page) => page.locator('#liveToast');
const popover = (page) => page.locator('#velmoAccountPopover');
const row = (page, name) => popover(page).getByRole('menuitem', { name });

test('presence: Idle is sent, confirmed and shown as the status row next time', async ({ page, site, backend }) => {
  const user = await backend.signUp({ displayName: 'Ada Lovelace' });
  const patches = [];
  page.on('request', (request) => request.url().endsWith('/v1/profile') && patches.push(request.postDataJSON()));
  await openAs(page, site, user);

  await page.locator('#accountBtn').click();
  await expect(popover(page)).toBeVisible();
  await expect(page.locator('#accountBtn')).toHaveAttribute('aria-expanded', 'true');
  await expect(page.locator('.velmo-popover-copy')).toBeFocused();
  await expect(popover(page).locator('.velmo-popover-user')).toContainText(`Ada Lovelace⧉@${user.handle}`);
  await expect(popover(page).locator('.velmo-popover-avatar')).toHaveText('AD');
  const status = row(page, 'Online  ›');
  await expect(status).toHaveAttribute('aria-expanded', 'false');
  await status.click();
  await expect(status).toHaveAttribute('aria-expanded', 'true');
  await popover(page).getByRole('menuitemradio', { name: '◕  Idle' }).click();
  await expect(toast(page)).toHaveText('Status: Idle');
  await expect(popover(page)).toHaveCount(0);
  expect(patches).toEqual([{ status: 'away' }]);

  await page.locator('#accountBtn').click();
  await expect(row(page, 'Idle  ›')).toBeVisible();
  const checked = popover(page).locator('[role="menuitemradio"][aria-checked="true"]');
  await expect(checked).toHaveCount(1);
  await expect(checked).toHaveText('◕  Idle');
  // A second click on the trigger closes it.
  await page.locator('#accountBtn').click();
  await expect(popover(page)).toHaveCount(0);
  await expect(page.locator('#accountBtn')).toHaveAttribute('aria-expanded', 'false');

  await backend.control('fail', { path: '/v1/profile', status: 500, error: 'Profile store offline' });
  await page.locator('#accountBtn').click();
  await row(page, 'Idle  ›').click();
  await popover(page).getByRole('menuitemradio', { name: 'Do not disturb' }).click();
  await expect(toast(page)).toHaveText('Profile store offline');
  await expect(popover(page).locator('.velmo-popover-presence')).toBeVisible();
});

test('a presence chosen in the pop-over shows on the own dot and to a friend', async ({ page, browser, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }], friends: [['alice', 'bob']] });
  const bob = await (await browser.newContext()).newPage();
  await bob.clock.install();
  await openAs(bob, site, world.users.bob);
  await bob.locator('#velmoFriendsNav').click();
  const aliceReads = bob.locator('.velmo-friend-row', { hasText: '@alice' }).locator('.velmo-friend-presence');
  await expect(aliceReads).toHaveText('Set to online');

  await openAs(page, site, world.users.alice);
  const dot = page.locator('#mySidebarAvatar .statusdot');
  const colour = () => dot.evaluate((node) => getComputedStyle(node).backgroundColor);
  expect(await colour()).toBe('rgb(59, 165, 93)');
  await page.locator('#myName').click();
  await row(page, 'Online  ›').click();
  await popover(page).getByRole('menuitemradio', { name: 'Do not disturb' }).click();
  await expect(toast(page)).toHaveText('Status: Do not disturb');
  await expect(dot).toHaveAttribute('data-presence', 'busy');
  expect(await colour()).toBe('rgb(222, 114, 104)');
  await page.reload();
  await expect(dot).toHaveAttribute('data-presence', 'busy');

  // Bob's friends data is read again on the 20-second tick.
  await bob.clock.runFor(20_000);
  await expect(aliceReads).toHaveText('Do not disturb');
  await bob.context().close();
});

test('Escape with the narrow sidebar drawer open closes only the pop-over; the next one reaches the drawer', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await page.setViewportSize({ width: 420, height: 760 });
  await openAs(page, site, user);
  await page.locator('#menuBtn').click();
  await expect(page.locator('#liveSidebar')).toHaveClass(/open/);
  await page.locator('#myName').click();
  await expect(popover(page)).toBeVisible();
  const box = await popover(page).boundingBox();
  expect(box.width).toBe(318);
  expect(box.x).toBeGreaterThanOrEqual(12);

  await page.keyboard.press('Escape');
  await expect(popover(page)).toHaveCount(0);
  await expect(page.locator('#liveSidebar')).toHaveClass(/open/);
  await page.keyboard.press('Escape');
  await expect(page.locator('#liveSidebar')).not.toHaveClass(/open/);
});

test('account-row controls: the microphone follows a stub engine, is unavailable without one, and settings open once', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await page.route('**/beta/voice.js*', (route) => route.abort()); // the stand-in takes the call engine's place
  await page.clock.install();
  await openAs(page, site, user);
  const mic = page.locator('#velmoMic');
  await mic.click();
  await expect(toast(page)).toHaveText('Voice controls unavailable');
  await expect(mic).toHaveAttribute('aria-pressed', 'false');

  await page.evaluate(() => {
    const status = { muted: false, deafened: false };
    window.VelmoVoice = {
      getStatus: () => ({ ...status }),
      toggleMute: () => { status.muted = !status.muted; },
      toggleDeafen: () => { status.deafened = !status.deafened; },
      reset: () => { status.muted = false; },
    };
    window.opened = [];
    window.VelmoSettings = { open: (section) => window.opened.push(section ?? null) };
  });
  await mic.click();
  await expect(mic).toHaveClass(/active/);
  await expect(mic).toHaveAttribute('title', 'Unmute microphone');
  await expect(mic).toHaveAttribute('aria-label', 'Mute microphone');
  await expect(popover(page)).toHaveCount(0);
  await page.locator('#velmoDeafen').click();
  await expect(page.locator('#velmoDeafen')).toHaveAttribute('title', 'Undeafen');

  // The engine changes on its own (a call joined): the control follows at the next tick.
  await page.evaluate(() => window.VelmoVoice.reset());
  await page.clock.runFor(20_000);
  await expect(mic).toHaveAttribute('aria-pressed', 'false');
  await expect(mic).toHaveAttribute('title', 'Mute microphone');

  await page.locator('#velmoSettings').click();
  await page.locator('#accountBtn').click();
  await row(page, 'Edit profile').click();
  await expect(popover(page)).toHaveCount(0);
  for (const [name, section] of [['Privacy & messaging', 'privacy'], ['Account & security', 'security']]) {
    await page.locator('#accountBtn').click();
    await row(page, name).click();
  }
  expect(await page.evaluate(() => window.opened)).toEqual([null, 'profiles', 'privacy', 'security']);
});

test('with the call engine loaded the microphone control mutes while no call is active', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await openAs(page, site, user);
  const mic = page.locator('#velmoMic');
  await mic.click();
  await expect(mic).toHaveAttribute('aria-pressed', 'true');
  await expect(mic).toHaveAttribute('title', 'Unmute microphone');
  expect(await page.evaluate(() => window.VelmoVoice.getStatus().muted)).toBe(true);
  await mic.click();
  await expect(mic).toHaveAttribute('title', 'Mute microphone');
});

test('the pop-over shows a hostile name as text; Friends and sign-out rows', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'hostile', displayName: HOSTILE_STRINGS[0] }] });
  await openAs(page, site, world.users.hostile);
  await page.locator('#accountBtn').click();
  const name = popover(page).locator('.velmo-popover-user strong');
  await expect(name).toHaveText(HOSTILE_STRINGS[0]);
  await expect(name).toHaveClass(/velmo-user-text/);
  await expectInert(page);

  await row(page, 'Add friends').click();
  await expect(popover(page)).toHaveCount(0);
  await expect(page.locator('.velmo-friends-tab.active')).toHaveText('Add friend');

  await page.locator('#accountBtn').click();
  await row(page, 'Sign in to another account').click();
  await expect(page.locator('#authView')).toBeVisible();
  await expect(toast(page)).toHaveText('Signed out');
  await expect(page.locator('#messages')).not.toHaveClass(/velmo-friends-screen/);
});
