// Google sign-in: the status check, the start address check, the round trip
// through an intercepted provider page, and the return parameters.
import { expect, test, TOKEN_KEY } from './fixtures.js';
import { playGoogleProvider } from './google-provider.js';

const PROOF_KEY = 'velmo-oauth-proof';
const proof = (page) => page.evaluate((key) => sessionStorage.getItem(key), PROOF_KEY);

test('the status check arms the button, or leaves it off when the check fails', async ({ page, site, backend }) => {
  await site.openClient(page);
  const button = page.locator('#googleSignIn');
  await expect(button).toHaveText('Continue with Google');
  await expect(button).toBeEnabled();
  await expect(button).toHaveAttribute('title', 'Sign in to an existing linked Velmo account');

  await backend.control('fail', { path: '/v1/auth/google/status', status: 500 });
  await page.reload();
  await expect(button).toHaveAttribute('title', 'Google OAuth credentials have not been configured for Velmo');
  await expect(button).toHaveText('Google sign-in · not configured');
  await expect(button).toBeDisabled();
});

test('a start address outside the provider is refused and the proof dropped', async ({ page, site }) => {
  const addresses = [
    'https://accounts.google.com.evil.test/o/oauth2/v2/auth',
    'http://accounts.google.com/o/oauth2/v2/auth',
    'https://evil.test/?next=https://accounts.google.com/',
    'HTTPS://ACCOUNTS.GOOGLE.COM/o/oauth2',
    null,
  ];
  let answer = null;
  await page.route('**/v1/auth/google/start', (route) =>
    route.fulfill({
      status: 200,
      headers: { 'Access-Control-Allow-Origin': site.origin, 'Content-Type': 'application/json' },
      body: JSON.stringify(answer === null ? {} : { url: answer }),
    }),
  );
  await site.openClient(page);
  for (const address of addresses) {
    answer = address;
    await page.locator('#authFeedback').evaluate((line) => (line.textContent = ''));
    const start = page.waitForRequest((request) => request.url().endsWith('/v1/auth/google/start'));
    await page.locator('#googleSignIn').click();
    const sent = (await start).postDataJSON();
    expect(sent.browserProof).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await expect(page.locator('#authFeedback')).toHaveText('Google returned an unexpected sign-in URL');
    expect(await proof(page)).toBeNull();
    expect(new URL(page.url()).host).toBe(new URL(site.origin).host);
  }
});

test('round trip: provider page, return to the client, exchange, signed in', async ({ page, site, backend }) => {
  const { users } = await backend.control('seed', {
    users: [{ handle: 'gina', displayName: 'Gina', email: 'gina@example.test', googleSub: 'google-gina' }],
  });
  const { code } = await backend.control('google/code', { sub: 'google-gina', email: 'gina@example.test' });
  await playGoogleProvider(page, code);
  const exchanges = [];
  page.on('request', (request) => request.url().endsWith('/v1/auth/google/exchange') && exchanges.push(request.postDataJSON()));

  await site.openClient(page);
  // The wait for the sign-in starts once the returned page has traded its flow.
  const exchanged = page.waitForResponse((response) => response.url().endsWith('/v1/auth/google/exchange'));
  await page.locator('#googleSignIn').click();
  expect((await exchanged).status()).toBe(200);
  await expect(page.locator('#appView')).toBeVisible();
  await expect(page.locator('#myHandle')).toHaveText('@gina');
  await expect(page.locator('#liveToast')).toHaveText('Signed in with your linked Google account');
  expect(new URL(page.url()).search).toBe('');
  expect(exchanges).toHaveLength(1);
  expect(exchanges[0].browserProof).toMatch(/^[A-Za-z0-9_-]{43}$/);
  expect(await proof(page)).toBeNull();
  const token = await page.evaluate((key) => sessionStorage.getItem(key), TOKEN_KEY);
  expect(token).not.toBe(users[0].token);
  expect(token).toMatch(/^[A-Za-z0-9_-]{40,256}$/);
});

test('returns: expired or unknown flows, and each status word, are shown without an exchange', async ({ page, site, backend }) => {
  let exchanges = 0;
  page.on('request', (request) => request.url().endsWith('/v1/auth/google/exchange') && (exchanges += 1));
  const cases = [
    ['?google=login&google_flow=abc', 'Google sign-in expired. Try again.'],
    ['?google=login&invite=0123', 'Google sign-in expired. Try again.'],
    ['?google=expired', 'Google authorization expired. Retry.'],
    ['?google=not-linked', 'No Velmo account is linked to that Google account. Sign in to Velmo first, then connect Google in Security settings.'],
    ['?google=constructor', 'Google sign-in was not completed'],
    ['?google=%3Cb%3Ehi%3C%2Fb%3E#frag', 'Google sign-in was not completed'],
  ];
  for (const [query, message] of cases) {
    await site.openClient(page, { query });
    await expect(page.locator('#authFeedback')).toHaveText(message);
    expect(new URL(page.url()).search + new URL(page.url()).hash).toBe('');
  }
  expect(exchanges).toBe(0);

  // While signed in the outcome is a toast; "linked" always is.
  const user = await backend.signUp();
  await site.openClient(page, { token: user.token, query: '?google=linked' });
  await expect(page.locator('#liveToast')).toHaveText('Google linked to your Velmo account');
});

test('a failed exchange keeps the proof for another try', async ({ page, site }) => {
  await page.addInitScript((key) => sessionStorage.setItem(key, 'A'.repeat(43)), PROOF_KEY);
  const exchange = page.waitForRequest((request) => request.url().endsWith('/v1/auth/google/exchange'));
  await site.openClient(page, { query: '?google=login&google_flow=unknown-flow' });
  expect((await exchange).postDataJSON()).toEqual({ flowId: 'unknown-flow', browserProof: 'A'.repeat(43) });
  await expect(page.locator('#authFeedback')).toHaveText('Google sign-in expired. Try again.');
  expect(await proof(page)).toBe('A'.repeat(43));
});

test('a link return is completed by this tab with its session and proof; without the proof nothing is sent', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const completions = [];
  page.on('request', (request) => request.url().endsWith('/v1/security/google/complete') && completions.push(request));
  await site.openClient(page, { token: user.token, query: '?google=link&google_flow=some-flow' });
  await expect(page.locator('#liveToast')).toHaveText('Google sign-in expired. Try again.');
  expect(completions).toHaveLength(0);

  await page.addInitScript((key) => sessionStorage.setItem(key, 'B'.repeat(43)), PROOF_KEY);
  const completion = page.waitForRequest((request) => request.url().endsWith('/v1/security/google/complete'));
  await site.openClient(page, { token: user.token, query: '?google=link&google_flow=unknown-flow' });
  const sent = await completion;
  expect(sent.postDataJSON()).toEqual({ flowId: 'unknown-flow', browserProof: 'B'.repeat(43) });
  expect(sent.headers().authorization).toBe(`Bearer ${user.token}`);
  await expect(page.locator('#liveToast')).toHaveText('Google sign-in expired. Try again.');
  expect(new URL(page.url()).search).toBe('');
});
