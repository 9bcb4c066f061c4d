// Session start-up, sign-out, the login and logout hooks, what a session
// ended elsewhere leaves on screen, the 12-second sync and the theme toggle.
import { expect, test, TOKEN_KEY } from './fixtures.js';
import { openAs, PNG_PIXEL, seedWorld, signOutThroughMenu, withoutFriendsScripts } from './core-world.js';

const storedToken = (page) => page.evaluate((key) => sessionStorage.getItem(key), TOKEN_KEY);

test('restore: a valid token opens the app with the signed-in user', async ({ page, site, backend }) => {
  const user = await backend.signUp({ displayName: 'Ada Lovelace' });
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
  await expect(page.locator('#authView')).toBeHidden();
  await expect(page.locator('#loading')).toBeHidden();
  await expect(page.locator('#myHandle')).toHaveText(`@${user.handle}`);
  await expect(page.locator('#myName')).toHaveText('Ada Lovelace');
  await expect(page.locator('#accountBtn')).toHaveText('AL');
  await expect(page.locator('#mySidebarAvatar')).toHaveText('AL');
  await expect(page.locator('#mySidebarAvatar .statusdot')).toHaveCount(1);
  // Nothing to list: the core keeps its empty note, which Home's own boxes replace.
  await expect(page.locator('#emptyNav')).not.toHaveClass(/hidden/);
  await expect(page.locator('.velmo-home .home-empty')).toHaveCount(2);
});

test('restore: a revoked token ends on sign-in with its message and nothing stored', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await backend.control('revoke', { token: user.token });
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#authFeedback')).toHaveText('Session expired. Sign in again.');
  expect(await storedToken(page)).toBeNull();
});

test('restore: with the backend unreachable or failing the token is kept', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const message = 'Could not reach Velmo. Your login is saved; reconnect to the internet and reopen the app.';
  await page.route('https://127.0.0.1:8443/**', (route) => route.abort('connectionrefused'));
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#authFeedback')).toHaveText(message);
  expect(await storedToken(page)).toBe(user.token);

  // A server error in the navigation load is the same case; the next load
  // with a working backend restores the session.
  await page.unroute('https://127.0.0.1:8443/**');
  await backend.control('fail', { path: '/v1/groups', status: 503 });
  await page.reload();
  await expect(page.locator('#authFeedback')).toHaveText(message);
  expect(await storedToken(page)).toBe(user.token);
  await page.reload();
  await expect(page.locator('#appView')).toBeVisible();
});

// Stand-ins for the modules that follow the session, recording each call.
function recordHooks() {
  window.hookCalls = [];
  for (const name of ['VelmoSettings', 'VelmoFriends', 'VelmoDirectCalls', 'VelmoLive', 'VelmoVoice']) {
    window[name] = {
      onLogin: () => window.hookCalls.push(`${name}.onLogin`),
      onLogout: () => window.hookCalls.push(`${name}.onLogout`),
    };
  }
  // The live chat module is absent: its hooks must be skipped without a fault.
  delete window.VelmoLive;
  document.addEventListener('velmo:session', (event) => window.hookCalls.push(`session:${event.detail.signedIn}`));
}

test('login and logout hooks run in order; sign-out returns to sign-in', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await page.addInitScript(recordHooks);
  await page.route('**/beta/voice.js*', (route) => route.abort()); // the stand-in takes the call engine's place
  await page.route('**/beta/dm-calls.js*', (route) => route.abort());
  await withoutFriendsScripts(page, { sheet: true });
  // The real settings script would replace its stand-in.
  await page.route('**/beta/user-settings.js*', (route) => route.abort());
  const logouts = [];
  page.on('request', (request) => request.url().endsWith('/v1/auth/logout') && logouts.push(request.headers().authorization));
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
  expect(await page.evaluate(() => window.hookCalls.splice(0))).toEqual([
    'session:true',
    'VelmoSettings.onLogin',
    'VelmoFriends.onLogin',
    'VelmoDirectCalls.onLogin',
    'VelmoVoice.onLogin',
  ]);

  await page.locator('#signOutBtn').click();
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#liveToast')).toHaveText('Signed out');
  await expect(page.locator('#authFeedback')).toHaveText('');
  await expect(page.locator('#authEmail')).toBeFocused();
  expect(await page.evaluate(() => window.hookCalls)).toEqual([
    'VelmoSettings.onLogout',
    'VelmoFriends.onLogout',
    'VelmoDirectCalls.onLogout',
    'VelmoVoice.onLogout',
    'VelmoDirectCalls.onLogout',
    'session:false',
  ]);
  expect(logouts).toEqual([`Bearer ${user.token}`]);
  expect(await storedToken(page)).toBeNull();
  // The backend no longer accepts the token.
  expect((await backend.send('/v1/me', { token: user.token })).status).toBe(401);
});

test('a 401 on the logout request still signs out normally', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  // The settings and direct-call modules' own login requests could meet the
  // revocation first and end the session before the sign-out is pressed.
  await page.route('**/beta/user-settings.js*', (route) => route.abort());
  await page.route('**/beta/dm-calls.js*', (route) => route.abort());
  // The page's own appearance lookup is answered before the token goes, so
  // that only the sign-out meets the revoked session.
  const lookedUp = page.waitForResponse((response) => new URL(response.url()).pathname === '/v1/profile-styles/query');
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
  await lookedUp;
  await backend.control('revoke', { token: user.token });
  await signOutThroughMenu(page);
  await expect(page.locator('#liveToast')).toHaveText('Signed out');
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#authFeedback')).toHaveText('');
});

test('a session ended from another device closes its dialogs and stops its member and style reloads', async ({ page, site, backend }) => {
  const password = 'correct horse battery';
  const { users } = await seedWorld(backend, {
    users: [
      { handle: 'alice', displayName: 'Alice', email: 'alice@example.test', password },
      { handle: 'bob', displayName: 'Bob' },
    ],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general' }] }],
  });
  const asked = [];
  page.on('dialog', (dialog) => {
    asked.push(dialog.message());
    dialog.dismiss();
  });
  // The template list, read while the session lives, reaches the page late.
  const catalogue = await backend.ok('/v1/server-templates', { token: users.alice.token });
  let handOver;
  const late = new Promise((resolve) => (handOver = resolve));
  await page.route('**/v1/server-templates', async (route) => {
    await late;
    await route.fulfill({ json: catalogue, headers: { 'Access-Control-Allow-Origin': site.origin } });
  });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.clock.install();
  await site.openClient(page, { token: users.alice.token });
  await page.locator('#spaceRail .rail-btn[title="Night Owl Club"]').click();
  await expect(page.locator('#serverMembersPanel .smp-person-name')).toHaveText(['Alice', 'Bob']);

  // The wizard asked for from no dialog, the studio with unsaved edits and
  // its nameplate picker, and a dialog of the shared modal above them.
  await page.evaluate(() => {
    window.wizardOpening = window.VelmoServers.open();
  });
  await page.evaluate(() => window.VelmoProfileStudio.open());
  await page.locator('#psAbout').fill('Unsaved words about me');
  await page.getByRole('button', { name: 'Use #7d4f89' }).first().click();
  await page.getByRole('button', { name: 'Choose nameplate artwork' }).click();
  await expect(page.locator('.np-overlay')).toBeVisible();
  await page.evaluate(() => window.VelmoConnected.showMemberProfile('bob'));
  await expect(page.locator('#memberProfileCard .velmo-profile-card')).toBeVisible();

  const other = await backend.ok('/v1/auth/password/login', { method: 'POST', body: { email: 'alice@example.test', password } });
  const { reauthToken } = await backend.ok('/v1/security/reauth/password', { method: 'POST', token: other.token, body: { password } });
  await backend.ok('/v1/security/sessions/revoke-others', { method: 'POST', token: other.token, body: { reauthToken } });
  // The next sync tick meets the ended session.
  await page.clock.runFor(12_000);
  await expect(page.locator('#authFeedback')).toHaveText('Your Velmo session expired or was revoked. Sign in again.');
  const reloads = [];
  page.on('request', (request) => /\/members$|\/profile-styles\/query$/.test(request.url()) && reloads.push(new URL(request.url()).pathname));
  handOver();
  await page.evaluate(() => window.wizardOpening);

  await expect(page.locator('#liveOverlay')).not.toHaveClass(/\bopen\b/);
  await expect(page.locator('#liveModal')).toBeEmpty();
  await expect(page.locator('#velmoProfileStudio, .velmo-settings-backdrop, .np-overlay')).toHaveCount(0);
  await expect(page.locator('body')).not.toHaveClass(/profile-studio-open/);
  await expect(page.getByText('Unsaved words about me')).toHaveCount(0);
  expect(asked).toEqual([]);
  await page.clock.runFor(95_000);
  expect(reloads).toEqual([]);
});

// The crop editor lies over the dialog that opened it. Both go with the
// session, the sign-in view hears nothing of the crop cut short, and the
// editor is free again for the next sign-in.
test('a crop editor open or still decoding when the session ends goes with it, without a word', async ({ page, site, backend }) => {
  const password = 'correct horse battery';
  const { users } = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice', email: 'alice@example.test', password }],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', channels: [{ name: 'general' }] }],
  });
  const picture = { name: 'dot.png', mimeType: 'image/png', buffer: PNG_PIXEL };
  const crop = page.locator('.velmo-crop-overlay');
  const openers = {
    'server icon picker': async () => {
      await page.evaluate(() => window.VelmoServers.settings(window.VelmoConnected.getState().spaces[0], true));
      await page.locator('#serverIcon').setInputFiles(picture);
    },
    'fallback profile form': async () => {
      await page.evaluate(() => window.VelmoConnected.openProfileEditor());
      await page.locator('#profileAvatarUpload').setInputFiles(picture);
      await page.getByRole('button', { name: 'Save profile' }).click();
    },
  };
  let token = users.alice.token;
  // Revoked elsewhere; the next sync tick meets the ended session.
  const endSession = async () => {
    await backend.control('revoke', { token });
    await page.clock.runFor(12_000);
    await expect(page.locator('#authFeedback')).toHaveText('Your Velmo session expired or was revoked. Sign in again.');
  };
  const signInAgain = async () => {
    ({ token } = await backend.ok('/v1/auth/password/login', { method: 'POST', body: { email: 'alice@example.test', password } }));
    await page.evaluate((next) => window.VelmoConnected.acceptSession(next), token);
    await expect(page.locator('#appView')).toBeVisible();
  };
  await page.clock.install();
  await openAs(page, site, users.alice, { chatTools: true });
  for (const [opener, openCrop] of Object.entries(openers)) {
    await openCrop();
    await expect(crop, opener).toBeVisible();
    await endSession();
    await expect(crop, opener).toHaveCount(0);
    await expect(page.locator('#liveOverlay')).not.toHaveClass(/\bopen\b/);
    await expect(page.locator('#liveToast'), opener).not.toHaveText('Image adjustment cancelled');
    await signInAgain();
  }

  // Ended while the picture is still being decoded: no editor opens after.
  await page.evaluate((bytes) => {
    const decode = window.createImageBitmap;
    window.createImageBitmap = (...args) =>
      new Promise((resolve) => {
        window.finishDecoding = () => {
          window.createImageBitmap = decode;
          resolve(decode(...args));
        };
      });
    const file = new File([Uint8Array.from(atob(bytes), (letter) => letter.charCodeAt(0))], 'dot.png', { type: 'image/png' });
    window.VelmoFeatures.cropFile(file).catch((error) => (window.cropEnded = error.message));
  }, PNG_PIXEL.toString('base64'));
  await expect.poll(() => page.evaluate(() => typeof window.finishDecoding)).toBe('function');
  await endSession();
  await page.evaluate(() => window.finishDecoding());
  await expect.poll(() => page.evaluate(() => window.cropEnded)).toBe('Image adjustment cancelled');
  await expect(crop).toHaveCount(0);

  // The new session crops again, and a cancel in a dialog that is still open
  // reaches its error line as before.
  await signInAgain();
  await openers['server icon picker']();
  await crop.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#serverError')).toHaveText('Image adjustment cancelled');
});

test('the sync re-reads the navigation on every second 12-second tick, never while hidden', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  // Started re-reads are counted at the fetch (inside the timer callback, so
  // exact once runFor returns); finished ones at the friends layer's
  // navigation hook, which ends every navigation reload just before the sync
  // takes its stamp (the shell's sync hook also runs at every feed draw).
  await page.addInitScript(() => {
    window.navigation = { started: 0, finished: 0 };
    const fetch = window.fetch;
    window.fetch = (url, init) => {
      if (String(url).endsWith('/v1/spaces')) window.navigation.started += 1;
      return fetch(url, init);
    };
    window.VelmoFriends = { onNavigation: () => (window.navigation.finished += 1) };
  });
  await withoutFriendsScripts(page);
  await page.clock.install();
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
  const tick = async (ms = 12_000) => {
    await page.clock.runFor(ms);
    const { started } = await page.evaluate(() => window.navigation);
    await expect.poll(() => page.evaluate(() => window.navigation.finished)).toBe(started);
    return started;
  };
  expect(await tick(0)).toBe(1);

  // The stamps start at 0, so the first tick re-reads; the stamp, taken when
  // that re-read ends, makes the tick 12 s later too early.
  expect(await tick()).toBe(2);
  expect(await tick()).toBe(2);
  expect(await tick()).toBe(3);
  expect(await tick()).toBe(3);

  // Hidden: no work at all, however long; the first visible tick re-reads.
  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' }));
  expect(await tick(120_000)).toBe(3);
  await page.evaluate(() => delete document.visibilityState);
  expect(await tick()).toBe(4);
});

test('the theme toggle flips and remembers the theme; an unknown stored value is kept until toggled', async ({ page, site }) => {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('velmo-beta-theme', 'sepia');
    }
  });
  await site.openClient(page);
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'sepia');
  await page.locator('#authTheme').click();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'dark');
  await page.locator('#authTheme').click();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'light');
  await page.locator('#authTheme').click();
  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'dark');
});
