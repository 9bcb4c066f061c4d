// The account security panel against the local backend: every change behind
// the identity confirmation, sessions, password and recovery code, passkeys
// on a virtual authenticator, the Google link, what each kind of account is
// offered to confirm with, and the settings dialog's panel after a change.
import { Authenticator } from '../backend/authenticator.js';
import { openAs, signOutThroughMenu } from './core-world.js';
import { expect, test } from './fixtures.js';
import { playGoogleProvider } from './google-provider.js';
import { holdRequests } from './held-requests.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';
import { addVirtualAuthenticator } from './virtual-authenticator.js';

const PASSWORD = 'correct horse battery';
const WRONG_PASSWORD = 'That password is not correct';
const NO_LOCAL_METHOD = 'No local sign-in method is available for security verification';

const modal = (page) => page.locator('#liveModal');
const toast = (page) => page.locator('#liveToast');
const errorLine = (page) => page.locator('#securityError').first();
const section = (page, key) => page.locator(`#securityPanel .sec-section[data-section="${key}"]`);
const rowOf = (page, key, text) => section(page, key).locator('.sec-row', { hasText: text });

async function openPanel(page, via = '#securityBtn') {
  if (via === '#securityBtn') await page.evaluate(() => document.getElementById('appView').classList.add('context-details-open'));
  await page.locator(via).click();
  await expect(modal(page).locator('h2')).toHaveText('Security & connected accounts');
}

async function confirmWithPassword(page, password = PASSWORD) {
  await expect(modal(page).locator('h2')).toHaveText("Confirm it's you");
  await page.locator('#reauthPwd').fill(password);
  await page.locator('#reauthSubmit').click();
}

const login = async (backend, email, password = PASSWORD, headers = {}) =>
  (await backend.send('/v1/auth/password/login', { method: 'POST', body: { email, password }, headers })).body.token;
const statusOf = async (backend, token) => (await backend.send('/v1/me', { token })).status;

// Requests the page sends to a path, by method and path.
function recordCalls(page, fragment) {
  const calls = [];
  page.on('request', (request) => request.url().includes(fragment) && calls.push(`${request.method()} ${new URL(request.url()).pathname}`));
  return calls;
}

test('replace code: a wrong password stays in the dialog, the right one replaces the code; a cancelled prompt sends nothing', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const calls = recordCalls(page, '/v1/security/');
  await openAs(page, site, user);
  await openPanel(page);
  const replace = rowOf(page, 'recovery', 'One-time recovery code').getByRole('button', { name: 'Replace code' });

  page.once('dialog', (dialog) => dialog.dismiss());
  await replace.click();
  await expect(modal(page).locator('h2')).toHaveText('Security & connected accounts');
  expect(calls).toEqual(['GET /v1/security/overview']);

  page.once('dialog', (dialog) => {
    expect(dialog.message()).toBe('Replace your Velmo recovery code? Your old code will stop working immediately.');
    dialog.accept();
  });
  await replace.click();
  await expect(page.locator('#confirmAction')).toHaveText('Replace your recovery code');
  await expect(page.locator('#usePasskeyVerify')).toBeHidden();
  await confirmWithPassword(page, 'not my password!');
  await expect(errorLine(page)).toHaveText(WRONG_PASSWORD);
  await expect(page.locator('#reauthSubmit')).toBeEnabled();
  expect(await statusOf(backend, user.token)).toBe(200);
  await expect(page.locator('#appView')).toBeVisible();

  await confirmWithPassword(page);
  await expect(modal(page).locator('h2')).toHaveText('Save your recovery code');
  await expect(page.locator('#recoveryIntro')).toHaveText('Your old recovery code is no longer valid. Save this new code before closing.');
  const code = await page.locator('#recoveryCodeValue').textContent();
  const recover = (recoveryCode) =>
    backend.send('/v1/auth/password/recover', { method: 'POST', body: { email: user.email, recoveryCode, newPassword: 'a recovered password' } });
  expect((await recover(user.recoveryCode)).status).toBe(400);
  expect((await recover(code)).status).toBe(200);
});

test('a rotation answer that does not confirm the old code is gone shows no code', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await page.route('**/v1/security/recovery/rotate', (route) =>
    route.fulfill({
      status: 200,
      headers: { 'Access-Control-Allow-Origin': site.origin, 'Content-Type': 'application/json' },
      body: JSON.stringify({ recoveryCode: 'AAAAA-BBBBB-CCCCC-DDDDD', oldCodeRevoked: false }),
    }),
  );
  page.on('dialog', (dialog) => dialog.accept());
  await openAs(page, site, user);
  await openPanel(page, '#securityMobileBtn');
  await rowOf(page, 'recovery', 'One-time recovery code').getByRole('button', { name: 'Replace code' }).click();
  await confirmWithPassword(page);
  await expect(errorLine(page)).toHaveText('Velmo could not confirm the recovery code was replaced');
  await expect(modal(page).locator('h2')).toHaveText("Confirm it's you");
  await expect(page.locator('#recoveryCodeValue')).toHaveCount(0);
});

test('sessions: other devices can be signed out one by one or all at once; this one stays', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const other = await login(backend, user.email);
  page.on('dialog', (dialog) => dialog.accept());
  await openAs(page, site, user);
  await openPanel(page);

  const rows = section(page, 'sessions').locator('.sec-row');
  await expect(rows).toHaveCount(2);
  const current = rows.filter({ hasText: 'This device' });
  await expect(current).toHaveCount(1);
  await expect(current.locator('button')).toHaveCount(0);
  const others = rows.filter({ hasNotText: 'This device' });
  await expect(others.getByRole('button')).toHaveText('Sign out');
  await expect(section(page, 'sessions').getByRole('button', { name: 'Sign out all other devices' })).toBeVisible();

  await others.getByRole('button', { name: 'Sign out' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Sign out a device');
  await confirmWithPassword(page);
  await expect(toast(page)).toHaveText('Device signed out');
  expect(await statusOf(backend, other)).toBe(401);
  await expect(rows).toHaveCount(1);
  await expect(section(page, 'sessions').getByRole('button', { name: 'Sign out all other devices' })).toHaveCount(0);

  const more = [await login(backend, user.email), await login(backend, user.email)];
  await page.locator('#modalClose').click();
  await openPanel(page);
  await section(page, 'sessions').getByRole('button', { name: 'Sign out all other devices' }).click();
  await confirmWithPassword(page);
  await expect(toast(page)).toHaveText('Other sessions signed out');
  expect(await Promise.all(more.map((token) => statusOf(backend, token)))).toEqual([401, 401]);
  expect(await statusOf(backend, user.token)).toBe(200);
});

test('change password ends the other sessions; change e-mail keeps what was typed', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const other = await login(backend, user.email);
  const emails = [];
  page.on('request', (request) => request.url().endsWith('/v1/security/email/change') && emails.push(request.postDataJSON().email));
  await openAs(page, site, user);
  await openPanel(page);
  await rowOf(page, 'signin', 'Email & password').getByRole('button', { name: 'Change' }).click();
  await page.locator('#changePasswordValue').fill('a brand new password');
  await page.locator('#changePasswordConfirm').fill('a different password');
  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(errorLine(page)).toHaveText('Passwords do not match.');
  await page.locator('#changePasswordConfirm').fill('a brand new password');
  await page.getByRole('button', { name: 'Continue' }).click();
  await confirmWithPassword(page);
  await expect(page.locator('#recoveryIntro')).toHaveText(
    'Your password changed. Other sessions were signed out. This is your replacement recovery code.',
  );
  expect(await statusOf(backend, other)).toBe(401);
  expect(await statusOf(backend, user.token)).toBe(200);
  expect(await login(backend, user.email, 'a brand new password')).toMatch(/^[A-Za-z0-9_-]{40,}$/);

  await page.locator('#savedRecoveryCode').click();
  await openPanel(page);
  await rowOf(page, 'signin', 'Email address').getByRole('button', { name: 'Edit' }).click();
  await expect(page.locator('#changeEmailValue')).toHaveValue(user.email);
  await page.locator('#changeEmailValue').fill('  New.Address@Example.test ');
  await page.getByRole('button', { name: 'Continue' }).click();
  await confirmWithPassword(page, 'a brand new password');
  await expect(toast(page)).toHaveText('Sign-in email updated');
  await expect(rowOf(page, 'signin', 'Email & password').locator('small')).toHaveText('new.address@example.test · Email not verified');
  expect(emails).toEqual(['New.Address@Example.test']);
});

test('passkeys: add one, confirm with it and remove it', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  page.on('dialog', (dialog) => dialog.accept());
  await openAs(page, site, user);
  await addVirtualAuthenticator(page);
  await openPanel(page);
  await expect(rowOf(page, 'passkeys', 'No passkeys')).toBeVisible();

  await section(page, 'passkeys').getByRole('button', { name: '+ Add passkey' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Add a new passkey');
  await confirmWithPassword(page);
  await expect(toast(page)).toHaveText('Passkey added to your account');
  const row = section(page, 'passkeys').locator('.sec-row');
  await expect(row).toHaveCount(1);
  await expect(row.locator('strong')).toHaveText('Passkey 1');
  await expect(row.locator('small')).toHaveText(/^Added .+ · [A-Za-z0-9_-]{8}…$/);

  await row.getByRole('button', { name: 'Remove' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Remove passkey');
  await page.locator('#usePasskeyVerify').click();
  await expect(toast(page)).toHaveText('Passkey removed');
  await expect(rowOf(page, 'passkeys', 'No passkeys')).toBeVisible();
});

// A passkey account made on the sign-up screen, with the settings dialog
// open on its security section.
async function passkeyAccountInSettings(page, site, handle) {
  await site.openClient(page);
  await addVirtualAuthenticator(page);
  await page.locator('#authSwitch').click();
  await page.locator('#passkeyTab').click();
  await page.locator('#authHandle').fill(handle);
  await page.locator('#passkeySubmit').click();
  await expect(page.locator('#appView')).toBeVisible();
  await page.evaluate(() => window.VelmoSettings.open('security'));
  await expect(rowOf(page, 'signin', 'Email & password').locator('small')).toHaveText('Not set up');
}

// "Add" on the panel's e-mail row, confirmed with the passkey; ends once the
// recovery code is on screen.
async function addEmailAndPassword(page, email) {
  await rowOf(page, 'signin', 'Email & password').getByRole('button', { name: 'Add' }).click();
  await page.locator('#newAccountEmail').fill(email);
  await page.locator('#newAccountPassword').fill(PASSWORD);
  await page.locator('#newAccountConfirm').fill(PASSWORD);
  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Add email and password');
  await page.locator('#usePasskeyVerify').click();
  await expect(page.locator('#recoveryIntro')).toHaveText('Email/password sign-in now works alongside your passkey. Save this recovery code.');
}

test('a passkey account that adds e-mail and password sees it in the settings panel once the code is saved', async ({ page, site }) => {
  await passkeyAccountInSettings(page, site, 'keys_first');
  await addEmailAndPassword(page, 'keys.first@example.test');
  await page.locator('#savedRecoveryCode').click();

  const row = rowOf(page, 'signin', 'Email & password');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(row.locator('small')).toHaveText('keys.first@example.test · Email not verified');
  await expect(row.locator('.sec-status')).toHaveText('Enabled');
  await expect(row.getByRole('button')).toHaveText('Change');
  await expect(rowOf(page, 'recovery', 'One-time recovery code')).toBeVisible();
});

// Counts, inside the page, the security overviews read, each once whatever
// its reader did with it has run: the count moves in a task of its own, after
// the microtasks that carry the answer on.
function countOverviewsRead() {
  window.overviewsRead = 0;
  const original = window.fetch;
  window.fetch = async (input, init) => {
    const response = await original(input, init);
    if (!String(input).includes('/v1/security/overview')) return response;
    const read = response.text.bind(response);
    response.text = async () => {
      const body = await read();
      setTimeout(() => { window.overviewsRead += 1; });
      return body;
    };
    return response;
  };
}

test('the panel drawn anew after the code dialog is only the one still in the settings dialog: it opens no modal and closes none', async ({ page, site }) => {
  const races = [
    {
      name: 'the settings dialog closed meanwhile',
      async meanwhile(tab) {
        await tab.keyboard.press('Escape');
        await expect(tab.locator('#userSettings')).toHaveCount(0);
      },
      async after(tab) {
        await expect(tab.locator('#liveOverlay')).not.toHaveClass(/open/);
        await expect(tab.locator('#securityPanel')).toHaveCount(0);
      },
    },
    {
      name: 'another dialog opened from the old panel meanwhile',
      async meanwhile(tab) {
        await rowOf(tab, 'signin', 'Email & password').getByRole('button', { name: 'Add' }).click();
        await tab.locator('#newAccountEmail').fill('typed.meanwhile@example.test');
      },
      async after(tab) {
        const row = rowOf(tab, 'signin', 'Email & password');
        await expect(row.locator('.sec-status')).toHaveText('Enabled');
        // Still the settings dialog's sections only.
        const sections = await tab.locator('#securityPanel .sec-section').evaluateAll((nodes) => nodes.map((node) => node.dataset.section));
        expect(sections).toEqual(['signin', 'passkeys', 'recovery']);
        await expect(modal(tab).locator('h2')).toHaveText('Add email and password');
        await expect(tab.locator('#newAccountEmail')).toHaveValue('typed.meanwhile@example.test');
      },
    },
  ];
  for (const [at, race] of races.entries()) {
    const context = await page.context().browser().newContext();
    const tab = await context.newPage();
    await passkeyAccountInSettings(tab, site, `keys_race_${at}`);
    await addEmailAndPassword(tab, `keys.race${at}@example.test`);
    const overviews = recordCalls(tab, '/v1/security/overview');
    const release = await holdRequests(tab, '**/v1/security/overview');
    await tab.evaluate(countOverviewsRead);
    await tab.locator('#savedRecoveryCode').click();
    await expect.poll(() => overviews.length, race.name).toBe(1);
    await race.meanwhile(tab);
    release();
    await expect.poll(() => tab.evaluate(() => window.overviewsRead), race.name).toBe(1);
    await race.after(tab);
    await context.close();
  }
});

test('the recovery code that enabling e-mail login issued is shown even when the profile reload after it fails', async ({ page, site, backend }) => {
  const failProfileOnce = (tab) =>
    tab.route('**/v1/me', (route) => route.fulfill({ status: 503, json: { error: 'Profile unavailable' } }), { times: 1 });
  const routes = [
    {
      name: 'security panel',
      async enable(tab) {
        await passkeyAccountInSettings(tab, site, 'keys_reload');
        await failProfileOnce(tab);
        await addEmailAndPassword(tab, 'keys.reload@example.test');
      },
      // The shown code is the one the backend keeps.
      async check(code) {
        const body = { email: 'keys.reload@example.test', recoveryCode: code, newPassword: 'a recovered password' };
        expect((await backend.send('/v1/auth/password/recover', { method: 'POST', body })).status).toBe(200);
      },
    },
    {
      name: 'core form',
      async enable(tab) {
        // Without the security module; the local backend refuses this form's
        // unproven enable, so its success is played here.
        await tab.route('**/beta/security-ui.js*', (route) => route.abort());
        await tab.route('**/v1/auth/password/enable', (route) => route.fulfill({ json: { recoveryCode: 'CORE-FORM-CODE' } }));
        const { users } = await backend.control('seed', { users: [{ handle: 'pat_reload', displayName: 'Pat' }] });
        await openAs(tab, site, users[0]);
        await tab.evaluate(() => document.getElementById('appView').classList.add('context-details-open'));
        await tab.locator('#editProfileBtn').click();
        await tab.locator('#enablePassword').click();
        await tab.locator('#enableEmail').fill('pat.reload@example.test');
        await tab.locator('#enableSecret').fill(PASSWORD);
        await tab.locator('#enableSecret2').fill(PASSWORD);
        await failProfileOnce(tab);
        await tab.getByRole('button', { name: 'Enable email login' }).click();
        await expect(tab.locator('#recoveryIntro')).toHaveText('Email/password sign-in is now active for your existing Velmo account.');
      },
      check: (code) => expect(code).toBe('CORE-FORM-CODE'),
    },
  ];
  for (const route of routes) {
    const context = await page.context().browser().newContext();
    const tab = await context.newPage();
    await route.enable(tab);
    await expect(modal(tab).locator('h2'), route.name).toHaveText('Save your recovery code');
    await expect(toast(tab), route.name).toHaveText('Email login is on, but your profile could not be reloaded. Reload the page to see it.');
    await route.check(await tab.locator('#recoveryCodeValue').textContent());
    await context.close();
  }
});

test('what confirms identity depends on the account', async ({ page, site, backend }) => {
  // A passkey-only account made through the API with a software authenticator.
  const authenticator = new Authenticator();
  const options = await backend.ok('/v1/auth/register/options', { method: 'POST', body: { handle: 'keys_only' } });
  const keysOnly = await backend.ok('/v1/auth/register/verify', {
    method: 'POST',
    body: { challengeId: options.challengeId, credential: authenticator.register(options.options, site.origin) },
  });
  const { users } = await backend.control('seed', { users: [{ handle: 'google_only', googleSub: 'google-only' }] });
  const cases = [
    { name: 'password only', token: (await backend.signUp()).token, password: true, passkey: false },
    { name: 'passkey only', token: keysOnly.token, password: false, passkey: true },
    { name: 'Google only', token: users[0].token, refused: true },
  ];
  for (const kind of cases) {
    const context = await page.context().browser().newContext();
    const tab = await context.newPage();
    await openAs(tab, site, { token: kind.token });
    await openPanel(tab);
    await section(tab, 'passkeys').getByRole('button', { name: '+ Add passkey' }).click();
    if (kind.refused) {
      await expect(errorLine(tab), kind.name).toHaveText(NO_LOCAL_METHOD);
      await expect(modal(tab).locator('h2')).toHaveText('Security & connected accounts');
    } else {
      await expect(modal(tab).locator('h2'), kind.name).toHaveText("Confirm it's you");
      await expect(tab.locator('#reauthPwd'), kind.name).toBeVisible({ visible: kind.password });
      await expect(tab.getByRole('button', { name: 'Continue' }), kind.name).toBeVisible({ visible: kind.password });
      await expect(tab.getByRole('button', { name: 'Use passkey' }), kind.name).toBeVisible({ visible: kind.passkey });
    }
    await context.close();
  }
});

test('Google: connect through the provider, then disconnect', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const { code } = await backend.control('google/code', { sub: 'google-linker', email: 'linker@gmail.example' });
  await playGoogleProvider(page, code);
  page.on('dialog', (dialog) => dialog.accept());
  await openAs(page, site, user);
  await openPanel(page);
  const google = rowOf(page, 'connections', 'Google');
  await expect(google.locator('small')).toHaveText('Not connected');
  await google.getByRole('button', { name: 'Connect' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Connect your Google account');
  // The returned page completes the link with its own session.
  const completed = page.waitForResponse((response) => response.url().endsWith('/v1/security/google/complete'));
  await confirmWithPassword(page);
  expect((await completed).status()).toBe(200);
  await expect(toast(page)).toHaveText('Google linked to your Velmo account');
  expect(new URL(page.url()).search).toBe('');

  await openPanel(page);
  await expect(google.locator('small')).toHaveText(/^linker@gmail\.example · Linked /);
  await expect(google.locator('.sec-status')).toHaveText('Linked');
  await google.getByRole('button', { name: 'Disconnect' }).click();
  await confirmWithPassword(page);
  await expect(toast(page)).toHaveText('Google account disconnected');
  await expect(google.locator('small')).toHaveText('Not connected');
});

test('a hostile user agent is shown as text, cut to 74 characters', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  const agent = `${HOSTILE_STRINGS.join('')}${'A'.repeat(200)}`.slice(0, 200);
  await login(backend, user.email, PASSWORD, { 'User-Agent': agent });
  await openAs(page, site, user);
  await openPanel(page);
  const title = section(page, 'sessions').locator('.sec-row', { hasNotText: 'This device' }).locator('strong');
  await expect(title).toHaveText(agent.slice(0, 74));
  await expect(title).toHaveClass(/velmo-user-text/);
  await expectInert(page);
});

test('the panel goes into the settings dialog when it takes it, else into the modal; signed out it does nothing', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  // A settings dialog that takes the panel on the first call only.
  await page.addInitScript(() => {
    window.embedded = [];
    window.VelmoSettings = {
      embed(kind, title, html, onOpen) {
        window.embedded.push([kind, title]);
        if (window.embedded.length > 1) return false;
        const area = document.createElement('div');
        area.id = 'usSecurityEditor';
        area.innerHTML = html;
        document.body.append(area);
        onOpen();
        return true;
      },
    };
  });
  await openAs(page, site, user);
  await page.evaluate(() => window.VelmoSecurity.openSecurity());
  await expect(page.locator('#usSecurityEditor .sec-section')).toHaveCount(5);
  expect(await page.locator('#usSecurityEditor .sec-section').evaluateAll((nodes) => nodes.map((node) => node.dataset.section))).toEqual([
    'signin', 'passkeys', 'connections', 'sessions', 'recovery',
  ]);
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await page.evaluate(() => window.VelmoSecurity.openSecurity());
  await expect(modal(page).locator('#securityPanel .sec-section')).toHaveCount(5);
  expect(await page.evaluate(() => window.embedded)).toEqual([
    ['security', 'Security & connected accounts'],
    ['security', 'Security & connected accounts'],
  ]);

  await page.locator('#modalClose').click();
  await signOutThroughMenu(page);
  await expect(page.locator('#authView')).toBeVisible();
  await page.evaluate(() => window.VelmoSecurity.openSecurity());
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  expect(await page.evaluate(() => window.embedded.length)).toBe(2);
});
