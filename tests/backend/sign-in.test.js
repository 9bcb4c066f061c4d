// Sign-up and sign-in by password and by passkey, password recovery, and the
// re-authentication proof that adding a sign-in method needs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, signUp, WEBSITE_ORIGIN } from './helpers.js';
import { Authenticator } from './authenticator.js';

let backend;
before(async () => { backend = await startBackend(); });
after(() => backend.stop());

const post = (p, json, token) => backend.request(p, { method: 'POST', json, token });
const PASSWORD = 'correct horse battery';

test('password sign-up checks its fields and keeps e-mail and handle unique', async () => {
  const ok = { email: 'Mixed.Case@Example.COM ', password: PASSWORD, displayName: ' Mixed ', handle: 'Mixed_Case' };
  const res = await post('/v1/auth/password/signup', ok);
  assert.equal(res.status, 200);
  assert.equal(res.data.profile.email, 'mixed.case@example.com');
  assert.equal(res.data.profile.handle, 'mixed_case');
  assert.equal(res.data.profile.display_name, 'Mixed');
  assert.equal(res.data.profile.password_enabled, true);
  assert.match(res.data.profile.id, /^[0-9a-f-]{36}$/);
  assert.equal(typeof res.data.recoveryCode, 'string');

  const cases = [
    [{ email: 'not-an-address' }, 400],
    [{ password: 'short' }, 400],
    [{ password: 'x'.repeat(129) }, 400],
    [{ password: 12345678901234 }, 400],
    [{ handle: 'no spaces' }, 400],
    [{ handle: 'ab' }, 400],
    [{ displayName: '' }, 400],
    [{ displayName: 'x'.repeat(49) }, 400],
    [{ email: 'MIXED.case@example.com', handle: 'other_one' }, 409],
    [{ email: 'other@example.com', handle: 'MIXED_CASE' }, 409],
  ];
  for (const [change, status] of cases) {
    const attempt = await post('/v1/auth/password/signup', { ...ok, email: 'fresh@example.com', handle: 'fresh_one', ...change });
    assert.equal(attempt.status, status, JSON.stringify(change));
  }
});

test('password sign-in matches e-mail case-insensitively and refuses alike for wrong password and unknown e-mail', async () => {
  const { profile } = await signUp(backend, 'login_case');
  const good = await post('/v1/auth/password/login', { email: ' LOGIN_CASE@example.com', password: PASSWORD });
  assert.equal(good.status, 200);
  assert.equal(good.data.profile.id, profile.id);
  for (const body of [{ email: 'login_case@example.com', password: `${PASSWORD} ` }, { email: 'nobody@example.com', password: PASSWORD }, {}]) {
    const bad = await post('/v1/auth/password/login', body);
    assert.equal(bad.status, 401);
    assert.equal(bad.data.error, 'Invalid email or password');
  }
});

test('recovery resets the password, spends the code and signs every session out', async () => {
  const account = await signUp(backend, 'recover_me');
  const other = await post('/v1/auth/password/login', { email: 'recover_me@example.com', password: PASSWORD });
  const NEW = 'a brand new password';

  const wrong = await post('/v1/auth/password/recover', { email: 'recover_me@example.com', recoveryCode: 'AAAAA-BBBBB-CCCCC-DDDDD', newPassword: NEW });
  assert.equal(wrong.status, 400);
  assert.equal((await post('/v1/auth/password/recover', { email: 'recover_me@example.com', recoveryCode: account.recoveryCode, newPassword: 'short' })).status, 400);

  // A code copied in lower case still works.
  const done = await post('/v1/auth/password/recover', { email: 'RECOVER_ME@example.com', recoveryCode: ` ${account.recoveryCode.toLowerCase()} `, newPassword: NEW });
  assert.equal(done.status, 200);
  assert.notEqual(done.data.recoveryCode, account.recoveryCode);

  for (const token of [account.token, other.data.token]) assert.equal((await backend.request('/v1/me', { token })).status, 401);
  assert.equal((await post('/v1/auth/password/login', { email: 'recover_me@example.com', password: PASSWORD })).status, 401);
  assert.equal((await post('/v1/auth/password/login', { email: 'recover_me@example.com', password: NEW })).status, 200);
  assert.equal((await post('/v1/auth/password/recover', { email: 'recover_me@example.com', recoveryCode: account.recoveryCode, newPassword: 'yet another password' })).status, 400, 'old code is spent');
  assert.equal((await post('/v1/auth/password/recover', { email: 'recover_me@example.com', recoveryCode: done.data.recoveryCode, newPassword: 'yet another password' })).status, 200, 'replacement works');
});

async function passkeySignUp(handle, authenticator = new Authenticator()) {
  const opts = await post('/v1/auth/register/options', { handle, displayName: handle });
  assert.equal(opts.status, 200);
  assert.equal(opts.data.options.rp.id, 'localhost');
  const res = await post('/v1/auth/register/verify', { challengeId: opts.data.challengeId, credential: authenticator.register(opts.data.options, WEBSITE_ORIGIN) });
  assert.equal(res.status, 200, JSON.stringify(res.data));
  return { ...res.data, authenticator };
}

test('passkey sign-up, then sign-in by username and without one', async () => {
  const { profile, authenticator, token } = await passkeySignUp('key_holder');
  assert.equal(profile.handle, 'key_holder');
  assert.equal(profile.password_enabled, false);
  assert.equal((await backend.request('/v1/me', { token })).status, 200);

  const named = await post('/v1/auth/login/options', { handle: '@Key_Holder' });
  assert.equal(named.data.options.allowCredentials.length, 1);
  const signedIn = await post('/v1/auth/login/verify', { challengeId: named.data.challengeId, credential: authenticator.assert(named.data.options, WEBSITE_ORIGIN) });
  assert.equal(signedIn.status, 200);
  assert.equal(signedIn.data.profile.id, profile.id);

  const open = await post('/v1/auth/passkey/discover/options', {});
  assert.deepEqual(open.data.options.allowCredentials ?? [], []);
  const discovered = await post('/v1/auth/passkey/discover/verify', { challengeId: open.data.challengeId, credential: authenticator.assert(open.data.options, WEBSITE_ORIGIN) });
  assert.equal(discovered.status, 200);
  assert.equal(discovered.data.profile.id, profile.id);

  assert.equal((await post('/v1/auth/login/options', { handle: 'nobody_here' })).status, 404);
  assert.equal((await post('/v1/auth/register/options', { handle: 'key_holder' })).status, 409);
});

test('passkey ceremonies refuse replays, foreign origins, wrong keys and counter rollback', async () => {
  const { authenticator } = await passkeySignUp('careful');
  const options = async () => (await post('/v1/auth/login/options', { handle: 'careful' })).data;

  const first = await options();
  const credential = authenticator.assert(first.options, WEBSITE_ORIGIN);
  assert.equal((await post('/v1/auth/login/verify', { challengeId: first.challengeId, credential })).status, 200);
  assert.equal((await post('/v1/auth/login/verify', { challengeId: first.challengeId, credential })).status, 400, 'challenge used once');

  const foreign = await options();
  assert.equal((await post('/v1/auth/login/verify', { challengeId: foreign.challengeId, credential: authenticator.assert(foreign.options, 'https://evil.example') })).status, 400);
  // The failed attempt spent that challenge as well.
  assert.equal((await post('/v1/auth/login/verify', { challengeId: foreign.challengeId, credential: authenticator.assert(foreign.options, WEBSITE_ORIGIN) })).status, 400);

  const rollback = await options();
  assert.equal((await post('/v1/auth/login/verify', { challengeId: rollback.challengeId, credential: authenticator.assert(rollback.options, WEBSITE_ORIGIN, undefined, { counter: 1 }) })).status, 400);

  const stranger = new Authenticator();
  await passkeySignUp('stranger', stranger);
  const borrowed = await options();
  assert.equal((await post('/v1/auth/login/verify', { challengeId: borrowed.challengeId, credential: stranger.assert(borrowed.options, WEBSITE_ORIGIN) })).status, 400, "another account's passkey");

  const late = await options();
  await post('/__test/clock', { offsetSeconds: 301 });
  const expired = await post('/v1/auth/login/verify', { challengeId: late.challengeId, credential: authenticator.assert(late.options, WEBSITE_ORIGIN) });
  await post('/__test/clock', { offsetSeconds: 0 });
  assert.equal(expired.status, 400);

  for (const body of [{}, { challengeId: 'x' }, { challengeId: late.challengeId, credential: 'nope' }]) {
    assert.equal((await post('/v1/auth/login/verify', body)).status, 400);
  }
});

test('adding a password or a passkey needs a fresh identity proof', async () => {
  const { token, authenticator } = await passkeySignUp('upgrader');
  const enable = { email: 'upgrader@example.com', password: PASSWORD };
  assert.equal((await post('/v1/auth/password/enable', enable, token)).status, 403);
  assert.equal((await post('/v1/auth/passkey/options', {}, token)).status, 403);
  assert.equal((await post('/v1/auth/password/enable', { ...enable, reauthToken: 'A'.repeat(43) }, token)).status, 403);

  const proof = async () => {
    const o = await post('/v1/security/reauth/passkey/options', {}, token);
    const v = await post('/v1/security/reauth/passkey/verify', { challengeId: o.data.challengeId, credential: authenticator.assert(o.data.options, WEBSITE_ORIGIN) }, token);
    assert.equal(v.status, 200);
    return v.data.reauthToken;
  };

  // A proof belongs to its session and works once.
  const reauthToken = await proof();
  const otherSession = (await passkeyLogin('upgrader', authenticator)).token;
  assert.equal((await post('/v1/auth/password/enable', { ...enable, reauthToken }, otherSession)).status, 403);
  const second = await proof();
  const enabled = await post('/v1/auth/password/enable', { ...enable, reauthToken: second }, token);
  assert.equal(enabled.status, 200);
  assert.equal(typeof enabled.data.recoveryCode, 'string');
  assert.equal((await post('/v1/auth/password/enable', { ...enable, reauthToken: second }, token)).status, 409);
  assert.equal((await post('/v1/auth/password/login', enable)).status, 200);

  // Backup passkey with a password proof.
  const pw = await post('/v1/security/reauth/password', { password: PASSWORD }, token);
  const add = await post('/v1/auth/passkey/options', { reauthToken: pw.data.reauthToken }, token);
  assert.equal(add.status, 200);
  assert.equal(add.data.options.excludeCredentials.length, 1);
  const backup = new Authenticator();
  assert.equal((await post('/v1/auth/passkey/verify', { challengeId: add.data.challengeId, credential: backup.register(add.data.options, WEBSITE_ORIGIN) }, token)).status, 200);
  assert.equal((await passkeyLogin('upgrader', backup)).profile.handle, 'upgrader');
  assert.equal((await post('/v1/security/reauth/password', { password: 'wrong password!' }, token)).status, 403);
});

async function passkeyLogin(handle, authenticator) {
  const o = await post('/v1/auth/login/options', { handle });
  const credentialId = o.data.options.allowCredentials.map((c) => c.id).find((id) => authenticator.keys.has(id));
  const res = await post('/v1/auth/login/verify', { challengeId: o.data.challengeId, credential: authenticator.assert(o.data.options, WEBSITE_ORIGIN, credentialId) });
  assert.equal(res.status, 200);
  return res.data;
}
