// The client page boots under its real hosting headers: scripts in order, the
// core object published, the sign-in view without a token, theme tokens, and
// the hosting files reaching the browser.
import { config } from '../support/stack.mjs';
import { expect, test, TOKEN_KEY } from './fixtures.js';

test('the page boots with its scripts in order and shows sign-in without a token', async ({ page, site, backend }) => {
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    // The website has no favicon; the browser's own request for it is not the page's.
    if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) problems.push(message.text());
  });
  await site.openClient(page);
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#loading')).toBeHidden();
  await expect(page.locator('#appView')).toBeHidden();

  const scripts = await page.$$eval('script', (nodes) => nodes.map((node) => [new URL(node.src).pathname, node.defer]));
  expect(scripts).toEqual([
    ['/beta/profile-nameplates.js', true],
    ['/beta/profile-appearance.js', true],
    ['/beta/free.bundle.js', true],
    ['/beta/security-ui.js', true],
    ['/beta/customer-safety.js', true],
    ['/beta/platform-review.js', true],
    ['/beta/velmo-onboarding.js', true],
    ['/beta/features.js', true],
    ['/beta/image-editor.js', true],
    ['/beta/chat-realtime.js', true],
    ['/beta/call-stage.js', true],
    ['/beta/voice-theater.js', true],
    ['/beta/voice-quality.js', true],
    ['/beta/voice-spaces.js', true],
    ['/beta/voice-activity.js', true],
    ['/beta/voice.js', true],
    ['/beta/servers.js', true],
    ['/beta/friends-ui.js', true],
    ['/beta/member-discovery.js', true],
    ['/beta/friends-experience.js', true],
    ['/beta/dm-calls.js', true],
    ['/beta/shell-ui.js', true],
    ['/beta/server-members-panel.js', true],
    ['/beta/context-details.js', true],
    ['/beta/visual-icons.js', true],
    ['/beta/user-settings.js', true],
    ['/beta/profile-studio.js', true],
    ['/beta/server-settings-depth.js', true],
    ['/beta/server-admin.js', true],
    ['/beta/native-desktop.js', true],
    ['/beta/native-updates.bundle.js', true],
  ]);
  const members = await page.evaluate(() => Object.keys(window.VelmoConnected));
  expect(members).toEqual([
    'request', 'getState', 'openDirectRoom', 'openProfileEditor', 'goHome', 'showMemberProfile', 'chooseSpace',
    'makeChannel', 'inviteDialog', 'refreshNavigation', 'loadMessages', 'renderFeed', 'getMediaBlob', 'uploadMedia',
    'deleteMedia', 'getAuthToken', 'refreshMessages', 'toast', 'showModal', 'closeModal', 'startAuthentication',
    'startRegistration', 'showRecoveryCode', 'refreshProfile', 'acceptSession',
  ]);
  // The backend address is there for the plain scripts, outside the listed members.
  expect(await page.evaluate(() => window.VelmoConnected.backendUrl)).toBe(config.backendUrl);
  expect(await page.evaluate(() => Object.entries(window.VelmoSecurity).map(([name, value]) => [name, typeof value]))).toEqual(
    ['openSecurity', 'openSetupPassword', 'addPasskey', 'checkGoogleStatus', 'confirmIdentity'].map((name) => [name, 'function']),
  );
  expect(await page.evaluate(() => [Object.keys(window.VelmoNameplates), Object.keys(window.VelmoIdentity)])).toEqual([
    ['all', 'get', 'asset', 'strip', 'openPicker'],
    ['bind', 'get', 'safe', 'publishSelf', 'reset', 'refreshVisible', 'applyStyle'],
  ]);
  expect(await page.evaluate((key) => sessionStorage.getItem(key), TOKEN_KEY)).toBeNull();
  expect(problems).toEqual([]);
});

test('request: backend error text and status, the fallback text, and empty 2xx bodies', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();

  await backend.control('fail', { path: '/v1/groups', status: 409, error: 'Group is busy' });
  await backend.control('fail', { path: '/v1/spaces', status: 500 });
  const failures = await page.evaluate(async () => {
    const { request } = window.VelmoConnected;
    const outcome = (promise) => promise.then(() => 'resolved', (error) => ({ message: error.message, status: error.status }));
    return [await outcome(request('/v1/groups')), await outcome(request('/v1/spaces'))];
  });
  expect(failures).toEqual([
    { message: 'Group is busy', status: 409 },
    { message: 'Request failed (500)', status: 500 },
  ]);

  // 2xx answers without a JSON object body read as {}.
  const allow = { 'Access-Control-Allow-Origin': site.origin };
  await page.route('**/v1/people?handle=empty', (route) => route.fulfill({ status: 204, headers: allow }));
  await page.route('**/v1/people?handle=html', (route) =>
    route.fulfill({ status: 200, headers: { ...allow, 'Content-Type': 'text/html' }, body: '<p>hi</p>' }),
  );
  const answers = await page.evaluate(() =>
    Promise.all([window.VelmoConnected.request('/v1/people?handle=empty'), window.VelmoConnected.request('/v1/people?handle=html')]),
  );
  expect(answers).toEqual([{}, {}]);
  await expect(page.locator('#appView')).toBeVisible();
});

test('a 401 on an authenticated call ends the session; a 401 on a sign-in call does not', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#myHandle')).toHaveText(`@${user.handle}`);
  await page.evaluate(() => {
    window.sessionEvents = [];
    document.addEventListener('velmo:session', (event) => window.sessionEvents.push(event.detail.signedIn));
  });

  const signInFailure = await page.evaluate(() =>
    window.VelmoConnected.request('/v1/auth/password/login', 'POST', { email: 'nobody@example.test', password: 'wrong' }, false).catch(
      (error) => error.status,
    ),
  );
  expect(signInFailure).toBe(401);
  await expect(page.locator('#appView')).toBeVisible();

  await backend.control('revoke', { token: user.token });
  const status = await page.evaluate(() => window.VelmoConnected.request('/v1/spaces').catch((error) => error.status));
  expect(status).toBe(401);
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#appView')).toBeHidden();
  await expect(page.locator('#authFeedback')).toHaveText('Your Velmo session expired or was revoked. Sign in again.');
  await expect(page.locator('#authFeedback')).toHaveAttribute('data-state', 'error');
  const after = await page.evaluate((key) => ({
    stored: sessionStorage.getItem(key),
    token: window.VelmoConnected.getAuthToken(),
    me: window.VelmoConnected.getState().me,
    events: window.sessionEvents,
  }), TOKEN_KEY);
  expect(after).toEqual({ stored: null, token: null, me: null, events: [false] });
});

test('theme tokens take their light and dark values; fixed colours stay', async ({ page, site }) => {
  const tokens = {
    '--bg': ['#f7f8fa', '#14201f'],
    '--surface': ['#fff', '#192725'],
    '--soft': ['#f0f4f2', '#21332f'],
    '--border': ['#dfe7e4', '#31443e'],
    '--text': ['#243b37', '#e4eeea'],
    '--muted': ['#637572', '#a3b7af'],
    '--accent': ['#207e74', '#76cdb8'],
    '--accent-soft': ['#e8f3ef', '#263e35'],
    '--rail': ['#152b2a', '#101c1a'],
    '--side': ['#f5f7f5', '#152220'],
    '--shadow': ['0 10px 44px rgba(16,28,47,.10)', '0 20px 60px rgba(0,0,0,.26)'],
  };
  await site.openClient(page);
  const read = () =>
    page.evaluate((names) => {
      const style = getComputedStyle(document.body);
      const values = Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
      values.toast = getComputedStyle(document.getElementById('liveToast')).backgroundColor;
      return values;
    }, Object.keys(tokens));

  const light = await read();
  await page.evaluate(() => (document.body.dataset.theme = 'dark'));
  const dark = await read();
  for (const [name, [lightValue, darkValue]] of Object.entries(tokens)) {
    expect(light[name], `${name} light`).toBe(lightValue);
    expect(dark[name], `${name} dark`).toBe(darkValue);
  }
  expect(light.toast).toBe('rgb(23, 38, 56)');
  expect(dark.toast).toBe('rgb(23, 38, 56)');
});

test('the hosting headers reach the browser, and robots.txt is served', async ({ page, site }) => {
  const client = await page.goto(`${site.origin}/beta/`);
  const headers = client.headers();
  expect(headers['content-security-policy']).toBe(
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' https://127.0.0.1:8443 wss://127.0.0.1:8443; media-src 'self' blob:; img-src 'self' data: blob:; font-src 'self' data:; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; form-action 'self'",
  );
  expect(headers['x-frame-options']).toBe('DENY');
  expect(headers['x-content-type-options']).toBe('nosniff');
  expect(headers['referrer-policy']).toBe('no-referrer');
  expect(headers['permissions-policy']).toBe('camera=(self), microphone=(self), display-capture=(self), geolocation=()');

  // The policy is enforced: an inline script never runs.
  const inlineRan = await page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true';
    document.head.append(script);
    return window.inlineRan === true;
  });
  expect(inlineRan).toBe(false);

  const robots = await page.goto(`${site.origin}/robots.txt`);
  expect(await robots.text()).toBe('User-agent: *\nDisallow: /\n');
  expect(robots.headers()['referrer-policy']).toBe('strict-origin-when-cross-origin');
  expect(robots.headers()['content-security-policy']).toBeUndefined();
  expect(robots.headers()['x-frame-options']).toBe('DENY');
});
