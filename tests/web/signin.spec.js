// The sign-in view: password sign-up and sign-in, its field checks, the lock
// against double submits, recovery with the one-time code, and the join an
// invite link offers after either.
import { seedWorld } from './core-world.js';
import { expect, test, TOKEN_KEY } from './fixtures.js';

const LOGIN_HINT =
  'Email or password wasn’t accepted. If you created this account with a passkey, use the Passkey tab instead. If you linked a password, enter that password rather than your device PIN.';

async function fillSignUp(page, { name, handle, email, password, confirm = password }) {
  await page.locator('#authSwitch').click();
  await page.locator('#authName').fill(name);
  await page.locator('#signupHandle').fill(handle);
  await page.locator('#authEmail').fill(email);
  await page.locator('#authPassword').fill(password);
  await page.locator('#authConfirm').fill(confirm);
}

test('password sign-up shows the recovery code, then the app with the new handle', async ({ page, site }) => {
  await site.openClient(page);
  await fillSignUp(page, {
    name: 'Grace Hopper',
    handle: 'Grace_H',
    email: 'grace@example.test',
    password: 'a long enough password',
  });
  await expect(page.locator('#authView')).toHaveClass(/signup/);
  await page.locator('#authSubmit').click();

  await expect(page.locator('#liveModal h2')).toHaveText('Save your recovery code');
  await expect(page.locator('#recoveryIntro')).toHaveText('Keep this code to reset your password if you lose access.');
  await expect(page.locator('#recoveryCodeValue')).not.toBeEmpty();
  await expect(page.locator('#liveToast')).toHaveText('Account created');
  await expect(page.locator('#appView')).toBeVisible();
  await expect(page.locator('#myHandle')).toHaveText('@grace_h');
  await expect(page.locator('#myName')).toHaveText('Grace Hopper');
  await page.locator('#savedRecoveryCode').click();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  expect(await page.locator('#authPassword').inputValue()).toBe('');
  expect(await page.locator('#authConfirm').inputValue()).toBe('');
  expect(await page.evaluate((key) => sessionStorage.getItem(key), TOKEN_KEY)).toMatch(/^[A-Za-z0-9_-]{40,256}$/);
});

test('an invite link asks a newcomer to join once the code is saved, and a sign-in once', async ({ page, site, backend, browser }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'olga' }], spaces: [{ name: 'Night Owl Club', owner: 'olga' }] });
  const invites = `/v1/spaces/${world.spaces[0].id}/invites`;
  const { code } = (await backend.ok(invites, { method: 'POST', token: world.users.olga.token, body: { hours: 24 } })).invite;
  const member = await backend.signUp();

  // Each person on a tab of their own, opened from the link signed out.
  const joinThroughLink = async (tab, signInOrUp) => {
    const joins = [];
    tab.on('request', (request) => request.url().includes('/v1/server-invites/') && joins.push(new URL(request.url()).pathname));
    await site.openClient(tab, { query: `?invite=${code}` });
    await signInOrUp();
    await expect(tab.locator('#liveModal h2')).toHaveText('Join a server');
    await expect(tab.locator('#serverInvite')).toHaveValue(code);
    expect(joins).toEqual([]);
    await tab.getByRole('button', { name: 'Join server' }).click();
    await expect(tab.locator('#liveToast')).toHaveText('You joined the server');
    await expect(tab.locator('#spaceRail [title="Night Owl Club"]')).toHaveClass(/active/);
    // No second offer follows the first.
    await expect(tab.locator('#liveOverlay')).not.toHaveClass(/open/);
    expect(joins).toEqual([`/v1/server-invites/${code}/join`]);
  };

  await joinThroughLink(page, async () => {
    await fillSignUp(page, { name: 'Nia', handle: 'nia_new', email: 'nia@example.test', password: 'a long enough password' });
    await page.locator('#authSubmit').click();
    await expect(page.locator('#liveModal h2')).toHaveText('Save your recovery code');
    // The code's dialog took the modal from the join's and carries nothing of it.
    await expect(page.locator('#liveModal')).not.toHaveClass(/server-modal/);
    await expect(page.locator('#liveModal')).not.toHaveAttribute('aria-label');
    await page.locator('#savedRecoveryCode').click();
  });

  const context = await browser.newContext();
  const tab = await context.newPage();
  await joinThroughLink(tab, async () => {
    await tab.locator('#authEmail').fill(member.email);
    await tab.locator('#authPassword').fill(member.password);
    await tab.locator('#authSubmit').click();
  });
  await context.close();
});

test('the recovery code is still shown when the start-up after sign-up fails', async ({ page, site, backend }) => {
  await backend.control('fail', { path: '/v1/spaces', status: 503, error: 'Maintenance' });
  await site.openClient(page, { query: `?invite=${'ab'.repeat(24)}` });
  await fillSignUp(page, { name: 'Lin', handle: 'lin_q', email: 'lin@example.test', password: 'a long enough password' });
  await page.locator('#authSubmit').click();

  await expect(page.locator('#liveModal h2')).toHaveText('Save your recovery code');
  await expect(page.locator('#recoveryCodeValue')).not.toBeEmpty();
  await expect(page.locator('#authFeedback')).toHaveText('Maintenance');
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#appView')).toBeHidden();
  expect(await page.evaluate(() => window.VelmoConnected.getState().me)).toBeNull();
  // Nobody is signed in to join, so the invite link offers nothing yet.
  await page.locator('#savedRecoveryCode').click();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  // The stored session works at the next load.
  await page.reload();
  await expect(page.locator('#myHandle')).toHaveText('@lin_q');
});

test('sign-up checks: the last invalid field speaks; mismatched passwords stop before any request', async ({ page, site }) => {
  let requests = 0;
  page.on('request', (request) => request.url().includes('/v1/auth/password/') && (requests += 1));
  await site.openClient(page);
  await page.locator('#authSwitch').click();
  await page.locator('#authSubmit').click();
  await expect(page.locator('#authFeedback')).toHaveText('Confirm your new password before creating an account.');

  await page.locator('#authName').fill('Kim');
  await page.locator('#signupHandle').fill('kim');
  await page.locator('#authEmail').fill('kim@example.test');
  await page.locator('#authPassword').fill('twelve chars!');
  await page.locator('#authConfirm').fill('twelve chars?');
  await page.locator('#authSubmit').click();
  await expect(page.locator('#authFeedback')).toHaveText('Passwords do not match.');
  expect(requests).toBe(0);
});

test('passkey sign-up tab: sign-up fields off; the handle field lower-cases and explains its pattern', async ({ page, site }) => {
  await site.openClient(page);
  await page.locator('#authSwitch').click();
  await page.locator('#passkeyTab').click();
  await expect(page.locator('#authView')).not.toHaveClass(/signup/);
  await expect(page.locator('#passkeyTab')).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('#passwordTab')).toHaveAttribute('aria-selected', 'false');
  for (const id of ['#authName', '#signupHandle', '#authConfirm']) {
    await expect(page.locator(id)).toBeDisabled();
    expect(await page.locator(id).evaluate((field) => field.required)).toBe(false);
  }
  await expect(page.locator('#passkeySubmit')).toHaveText('Create account with passkey');
  await expect(page.locator('#discoverPasskey')).toBeHidden();
  await expect(page.locator('#googleSignIn')).toBeHidden();

  await page.locator('#authHandle').pressSequentially('Ada Bad');
  await expect(page.locator('#authHandle')).toHaveValue('ada bad');
  const message = await page.locator('#authHandle').evaluate((field) => (field.checkValidity(), field.validationMessage));
  expect(message).toBe('Use 3–24 letters, digits, or underscores. No spaces or punctuation.');
});

test('password sign-in: trimmed lower-case e-mail, exact password, the long hint on refusal', async ({ page, site, backend }) => {
  const user = await backend.signUp({ password: '  spaced password  ' });
  const bodies = [];
  page.on('request', (request) => request.url().endsWith('/v1/auth/password/login') && bodies.push(request.postDataJSON()));
  await site.openClient(page);

  await page.locator('#authEmail').fill(`  ${user.email.toUpperCase()}  `);
  await page.locator('#authPassword').fill('short');
  await page.locator('#authSubmit').click();
  await expect(page.locator('#authFeedback')).toHaveText(LOGIN_HINT);
  await expect(page.locator('#authFeedback')).toHaveAttribute('data-state', 'error');
  await expect(page.locator('#authPassword')).toHaveValue('short');

  await page.locator('#authPassword').fill('  spaced password  ');
  await page.locator('#authSubmit').click();
  await expect(page.locator('#appView')).toBeVisible();
  await expect(page.locator('#liveToast')).toHaveText('Signed in to Velmo');
  expect(bodies).toEqual([
    { email: user.email, password: 'short' },
    { email: user.email, password: '  spaced password  ' },
  ]);
  await expect(page.locator('#authPassword')).toHaveValue('');
});

test('one request per submit, however fast the presses', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await backend.control('delay', { path: '/v1/auth/password/login', ms: 400 });
  let logins = 0;
  let discovers = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/v1/auth/password/login')) logins += 1;
    if (request.url().endsWith('/v1/auth/passkey/discover/options')) discovers += 1;
  });
  await site.openClient(page);
  await page.locator('#authEmail').fill(user.email);
  await page.locator('#authPassword').fill(user.password);
  await page.locator('#authSubmit').dblclick();
  // Submits that bypass the disabled button, and another locked action, while it runs.
  await page.evaluate(() => {
    const form = document.getElementById('authForm');
    form.requestSubmit();
    form.requestSubmit();
    document.getElementById('discoverPasskey').click();
  });
  await expect(page.locator('#appView')).toBeVisible();
  expect(logins).toBe(1);
  expect(discovers).toBe(0);
});

test('recovery: new code, old password and old code refused, other sessions signed out', async ({ page, site, backend, browser }) => {
  const user = await backend.signUp();
  const other = await browser.newPage();
  await site.openClient(other, { token: user.token });
  await expect(other.locator('#appView')).toBeVisible();

  await site.openClient(page);
  await page.locator('#forgotPassword').click();
  await expect(page.locator('#authTitle')).toHaveText('Recover your account.');
  await expect(page.locator('.velmo-login-tabs')).toBeHidden();
  await page.locator('#recoveryEmail').fill(` ${user.email.toUpperCase()} `);
  await page.locator('#recoveryCode').fill(` ${user.recoveryCode} `);
  await page.locator('#recoveryPassword').fill('a brand new password');
  await page.locator('#recoverySubmit').click();

  await expect(page.locator('#recoveryIntro')).toHaveText(
    'Your password was reset. All prior sessions were signed out. Save this replacement recovery code.',
  );
  const replacement = await page.locator('#recoveryCodeValue').textContent();
  expect(replacement).not.toBe(user.recoveryCode);
  await expect(page.locator('#liveToast')).toHaveText('Password reset. Sign in using your new password.');
  await expect(page.locator('#authTitle')).toHaveText('Welcome back.');
  await expect(page.locator('#recoveryCode')).toHaveValue('');
  await expect(page.locator('#recoveryPassword')).toHaveValue('');
  expect(await page.evaluate(() => window.VelmoConnected.getState().me)).toBeNull();
  await page.keyboard.press('Escape');

  // The other tab is signed out at its next request.
  await other.evaluate(() => window.VelmoConnected.request('/v1/spaces').catch(() => {}));
  await expect(other.locator('#authFeedback')).toHaveText('Your Velmo session expired or was revoked. Sign in again.');

  // The old code works no more.
  await page.locator('#forgotPassword').click();
  await page.locator('#recoveryEmail').fill(user.email);
  await page.locator('#recoveryCode').fill(user.recoveryCode);
  await page.locator('#recoveryPassword').fill('yet another password');
  await page.locator('#recoverySubmit').click();
  await expect(page.locator('#authFeedback')).toHaveAttribute('data-state', 'error');
  await expect(page.locator('#recoveryCode')).toHaveValue(user.recoveryCode);

  // The old password fails, the new one signs in.
  await page.locator('#authSwitch').click();
  await page.locator('#authEmail').fill(user.email);
  await page.locator('#authPassword').fill(user.password);
  await page.locator('#authSubmit').click();
  await expect(page.locator('#authFeedback')).toHaveText(LOGIN_HINT);
  await page.locator('#authPassword').fill('a brand new password');
  await page.locator('#authSubmit').click();
  await expect(page.locator('#myHandle')).toHaveText(`@${user.handle}`);
  await other.close();
});
