// An account switch leaves nothing of the old account: whether the session
// ends by sign-out or by a revoked token (a 401, which runs no logout hook),
// the next person to sign in on this page meets none of the old account's
// friends, pop-over or quick picker, and a slow first settings load of the
// old account never writes this browser's starting settings into the new one.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';

const WORLD = {
  users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }, { handle: 'carol', displayName: 'Carol' }],
  friends: [['alice', 'bob']],
};
const CONSOLE_WORLD = { ...WORLD, spaces: [{ name: 'Crew', owner: 'alice', channels: [{ name: 'general' }] }] };

// Ends the signed-in session the way the backend does: the token is revoked
// and the next authenticated request answers 401.
async function revoke(page, backend, user) {
  await backend.control('revoke', { token: user.token });
  await page.evaluate(() => window.VelmoConnected.request('/v1/me').catch(() => {}));
  await expect(page.locator('#authView')).toBeVisible();
}

const signInAs = (page, user) => page.evaluate((token) => window.VelmoConnected.acceptSession(token), user.token);

test('after a 401 the Friends screen, the quick picker and the pop-over close, and the next account never sees the old lists', async ({ page, site, backend }) => {
  const { users } = await seedWorld(backend, WORLD);
  await openAs(page, site, users.alice);
  await page.locator('#velmoFriendsNav').click();
  await expect(page.locator('.velmo-friend-row')).toHaveCount(1);
  await page.locator('#velmoNewDm').click();
  await expect(page.locator('.velmo-picker-person')).toHaveText(/Bob/);

  await revoke(page, backend, users.alice);
  await expect(page.locator('#velmoDmPicker')).toHaveCount(0);
  await expect(page.locator('#velmoNewDm')).toHaveAttribute('aria-expanded', 'false');
  await expect(page.locator('.velmo-friend-row')).toHaveCount(0);
  await expect(page.locator('#messages')).not.toHaveClass(/velmo-friends-screen/);

  // Carol has no friends; her first friends load is slow, so whatever shows
  // meanwhile is what the page kept.
  await backend.control('delay', { path: '/v1/friends', ms: 1500 });
  await signInAs(page, users.carol);
  await expect(page.locator('#appView')).toBeVisible();
  await page.locator('#velmoFriendsNav').click();
  await expect(page.locator('.velmo-friends-page')).toBeVisible();
  await expect(page.locator('.velmo-friend-row')).toHaveCount(0);
  await page.locator('#velmoNewDm').click();
  await expect(page.locator('.velmo-picker-empty')).toHaveText('Add someone as a friend to start a private DM.');
  await page.keyboard.press('Escape');

  await page.locator('#myName').click();
  await expect(page.locator('#velmoAccountPopover')).toContainText('Carol');
  await revoke(page, backend, users.carol);
  await expect(page.locator('#velmoAccountPopover')).toHaveCount(0);
});

test("a slow first settings load of one account never seeds another account's record; console and settings close with the session", async ({ page, site, backend }) => {
  const { users, spaces } = await seedWorld(backend, CONSOLE_WORLD);
  // Bob's record exists already, with desktop alerts off.
  await backend.ok('/v1/preferences', { method: 'PATCH', token: users.bob.token, body: { desktopNotifications: false } });
  // This browser had desktop alerts on: a first record would be seeded with them.
  await page.addInitScript(() => localStorage.setItem('velmo-alerts', 'on'));
  const patches = [];
  page.on('request', (request) => request.method() === 'PATCH' && request.url().endsWith('/v1/preferences') && patches.push(request));
  // Alice's first load is held until Bob is signed in; it then answers as a
  // first sign-in would.
  let releaseAlice;
  const aliceHeld = new Promise((resolve) => { releaseAlice = resolve; });
  await page.route('**/v1/preferences', async (route) => {
    const request = route.request();
    if (request.method() !== 'GET' || (await request.headerValue('authorization')) !== `Bearer ${users.alice.token}`) return route.continue();
    await aliceHeld;
    return route.fulfill({ json: { saved: false, preferences: {} }, headers: { 'Access-Control-Allow-Origin': site.origin } });
  });
  await openAs(page, site, users.alice, { settings: true });

  // Alice's session ends while her first load is out and her server's
  // console is open; Bob signs in.
  await page.evaluate((id) => window.VelmoServers.settings(window.VelmoConnected.getState().spaces.find((s) => s.id === id)), spaces[0].id);
  await expect(page.locator('#serverAdmin .sa-title')).toHaveText('Crew');
  await revoke(page, backend, users.alice);
  await expect(page.locator('#serverAdmin')).toHaveCount(0);
  await signInAs(page, users.bob);
  await expect(page.locator('#appView')).toBeVisible();
  const aliceAnswered = page.waitForEvent('requestfinished', async (request) => request.method() === 'GET' && (await request.headerValue('authorization')) === `Bearer ${users.alice.token}`);
  releaseAlice();
  await aliceAnswered;
  // One more round trip of Bob's page, so Alice's answer has been handled.
  await page.evaluate(() => window.VelmoConnected.request('/v1/me'));
  expect(patches).toHaveLength(0);
  expect((await backend.ok('/v1/preferences', { token: users.bob.token })).preferences.desktopNotifications).toBe(false);

  await page.locator('#velmoSettings').click();
  await expect(page.locator('#userSettings')).toBeVisible();
  await revoke(page, backend, users.bob);
  await expect(page.locator('#userSettings')).toHaveCount(0);
  await expect(page.locator('body')).not.toHaveClass(/settings-open/);
});
