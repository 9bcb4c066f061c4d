// The account security routes: the overview, each change behind a one-use
// identity proof, ownership of passkeys and sessions, and the refusals that
// keep an account from losing its last way in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import Database from 'better-sqlite3';
import { openStore } from '../../local-backend/store.js';
import { startBackend, signUp, seed, WEBSITE_ORIGIN } from './helpers.js';
import { Authenticator } from './authenticator.js';

let backend;
before(async () => { backend = await startBackend(); });
after(() => backend.stop());

const PASSWORD = 'correct horse battery';
const call = (method, p, json, token) => backend.request(p, { method, json, token });
const post = (p, json, token) => call('POST', p, json, token);

const login = async (email, password = PASSWORD) => (await post('/v1/auth/password/login', { email, password })).data.token;

async function proof(token, password = PASSWORD) {
  const answer = await post('/v1/security/reauth/password', { password }, token);
  assert.equal(answer.status, 200, JSON.stringify(answer.data));
  return answer.data.reauthToken;
}

async function passkeyAccount(handle) {
  const authenticator = new Authenticator();
  const o = await post('/v1/auth/register/options', { handle });
  const v = await post('/v1/auth/register/verify', { challengeId: o.data.challengeId, credential: authenticator.register(o.data.options, WEBSITE_ORIGIN) });
  assert.equal(v.status, 200);
  const passkeyProof = async () => {
    const opts = await post('/v1/security/reauth/passkey/options', {}, v.data.token);
    const done = await post('/v1/security/reauth/passkey/verify', { challengeId: opts.data.challengeId, credential: authenticator.assert(opts.data.options, WEBSITE_ORIGIN) }, v.data.token);
    assert.equal(done.status, 200);
    return done.data.reauthToken;
  };
  return { token: v.data.token, profile: v.data.profile, authenticator, proof: passkeyProof };
}

// The link flow as the browser and the stand-in provider run it.
async function linkGoogle(token, reauthToken, sub) {
  const browserProof = 'p'.repeat(43);
  const start = await backend.request('/v1/security/google/start', { method: 'POST', json: { reauthToken, browserProof }, token, headers: { Origin: WEBSITE_ORIGIN } });
  assert.equal(start.status, 200, JSON.stringify(start.data));
  const { code } = (await post('/__test/google/code', { sub, email: 'all.methods@gmail.example' })).data;
  const state = new URL(start.data.url).searchParams.get('state');
  const back = new URL((await backend.request(`/v1/auth/google/callback?state=${state}&code=${code}`)).headers.location);
  assert.equal(back.searchParams.get('google'), 'link');
  assert.equal((await post('/v1/security/google/complete', { flowId: back.searchParams.get('google_flow'), browserProof }, token)).status, 200);
}

const overview = async (token) => (await backend.request('/v1/security/overview', { token })).data;

// Every change, as [method, path, body] for an account and the id of one of its passkeys and sessions.
const changes = ({ passkeyId, sessionId }) => [
  ['POST', '/v1/security/password/change', { newPassword: 'another long password' }],
  ['POST', '/v1/security/email/change', { email: 'fresh-address@example.com' }],
  ['POST', '/v1/security/recovery/rotate', {}],
  ['DELETE', `/v1/security/passkeys/${encodeURIComponent(passkeyId)}`, {}],
  ['DELETE', `/v1/security/sessions/${sessionId}`, {}],
  ['POST', '/v1/security/sessions/revoke-others', {}],
  ['POST', '/v1/security/google/unlink', {}],
];

test('without a valid session every security route answers 401', async () => {
  const routes = [['GET', '/v1/security/overview'], ...changes({ passkeyId: 'x', sessionId: 'y' })];
  for (const token of [undefined, 'not a token', 'A'.repeat(43)]) {
    for (const [method, p, body] of routes) {
      assert.equal((await call(method, p, method === 'GET' ? undefined : body, token)).status, 401, `${method} ${p} with ${token}`);
    }
  }
});

test('every change refuses a missing, spent, expired or other-session proof with 403', async () => {
  // An account with every method: password, a passkey and a Google link.
  const account = await passkeyAccount('all_methods');
  const enable = await post('/v1/auth/password/enable', { email: 'all_methods@example.com', password: PASSWORD, reauthToken: await account.proof() }, account.token);
  assert.equal(enable.status, 200);
  await linkGoogle(account.token, await account.proof(), 'google-all-methods');
  const other = await login('all_methods@example.com');
  const { passkeys, sessions } = await overview(account.token);
  const ids = { passkeyId: passkeys[0].id, sessionId: sessions.find((s) => !s.current).id };

  const spent = await proof(account.token);
  assert.equal((await post('/v1/security/recovery/rotate', { reauthToken: spent }, account.token)).status, 200);
  const proofs = {
    missing: async () => undefined,
    spent: async () => spent,
    'made up': async () => 'B'.repeat(43),
    'other session': () => proof(other),
    expired: async () => {
      const token = await proof(account.token);
      await post('/__test/clock', { offsetSeconds: 301 });
      return token;
    },
  };
  for (const [kind, make] of Object.entries(proofs)) {
    for (const [method, p, body] of changes(ids)) {
      const reauthToken = await make();
      const answer = await call(method, p, { ...body, reauthToken }, account.token);
      await post('/__test/clock', { offsetSeconds: 0 });
      assert.equal(answer.status, 403, `${kind}: ${method} ${p}`);
    }
  }
  // Nothing changed.
  const after = await overview(other);
  assert.equal(after.sessions.length, 2);
  assert.equal(after.passkeys.length, 1);
  assert.equal(after.email, 'all_methods@example.com');
  assert.deepEqual(after.google.email, 'all.methods@gmail.example');
});

test("another account's passkey or session is 404 and the proof is not spent", async () => {
  const alice = await signUp(backend, 'owner_a');
  const bob = await passkeyAccount('owner_b');
  const bobIds = await overview(bob.token);
  const reauthToken = await proof(alice.token);
  for (const p of [`/v1/security/passkeys/${encodeURIComponent(bobIds.passkeys[0].id)}`, `/v1/security/sessions/${bobIds.sessions[0].id}`, '/v1/security/passkeys/unknown', '/v1/security/sessions/unknown']) {
    assert.equal((await call('DELETE', p, { reauthToken }, alice.token)).status, 404, p);
  }
  assert.equal((await backend.request('/v1/me', { token: bob.token })).status, 200);
  assert.equal((await post('/v1/security/sessions/revoke-others', { reauthToken }, alice.token)).status, 200, 'the proof survived');
});

test('the overview lists methods and live sessions only, marking the asking one', async () => {
  const account = await signUp(backend, 'viewer');
  const phone = await backend.request('/v1/auth/password/login', { method: 'POST', json: { email: 'viewer@example.com', password: PASSWORD }, headers: { 'User-Agent': 'Phone <b>Browser</b>' } });
  await backend.request('/__test/revoke', { method: 'POST', json: { token: await login('viewer@example.com') } });
  const view = await overview(account.token);
  assert.deepEqual(
    { email: view.email, passwordEnabled: view.passwordEnabled, passkeys: view.passkeys, google: view.google, googleEnabled: view.googleEnabled },
    { email: 'viewer@example.com', passwordEnabled: true, passkeys: [], google: null, googleEnabled: true },
  );
  assert.equal(view.sessions.length, 2);
  assert.deepEqual(view.sessions.map((s) => s.current).sort(), [false, true]);
  const other = view.sessions.find((s) => !s.current);
  assert.equal(other.client, 'Phone <b>Browser</b>');
  assert.ok(other.expiresAt > other.createdAt);

  await post('/__test/clock', { offsetSeconds: 31 * 24 * 3600 });
  const later = await backend.request('/v1/security/overview', { token: phone.data.token });
  await post('/__test/clock', { offsetSeconds: 0 });
  assert.equal(later.status, 401, 'an idle session has ended');
});

test('password change ends the other sessions and issues a new recovery code', async () => {
  const account = await signUp(backend, 'changer');
  const other = await login('changer@example.com');
  const NEW = 'a brand new password';
  assert.equal((await post('/v1/security/password/change', { newPassword: 'short', reauthToken: await proof(account.token) }, account.token)).status, 400);
  const changed = await post('/v1/security/password/change', { newPassword: NEW, reauthToken: await proof(account.token) }, account.token);
  assert.equal(changed.status, 200);
  assert.equal(typeof changed.data.recoveryCode, 'string');
  assert.equal((await backend.request('/v1/me', { token: other })).status, 401);
  assert.equal((await backend.request('/v1/me', { token: account.token })).status, 200);
  assert.equal((await post('/v1/auth/password/login', { email: 'changer@example.com', password: PASSWORD })).status, 401);
  assert.ok(await login('changer@example.com', NEW));
  // A wrong current password is a 403 in the confirmation, never a sign-out.
  assert.equal((await post('/v1/security/reauth/password', { password: PASSWORD }, account.token)).status, 403);
  assert.equal((await backend.request('/v1/me', { token: account.token })).status, 200);
});

test('e-mail change stores the address lower-cased and refuses one in use', async () => {
  const account = await signUp(backend, 'mover');
  await signUp(backend, 'taken');
  assert.equal((await post('/v1/security/email/change', { email: 'Taken@Example.com', reauthToken: await proof(account.token) }, account.token)).status, 409);
  assert.equal((await post('/v1/security/email/change', { email: 'not an address', reauthToken: await proof(account.token) }, account.token)).status, 400);
  const moved = await post('/v1/security/email/change', { email: ' New.Home@Example.COM ', reauthToken: await proof(account.token) }, account.token);
  assert.equal(moved.status, 200);
  assert.equal((await backend.request('/v1/me', { token: account.token })).data.profile.email, 'new.home@example.com');
  assert.ok(await login('NEW.HOME@example.com'));
});

test('rotating the recovery code revokes the old one', async () => {
  const account = await signUp(backend, 'rotator');
  const rotated = await post('/v1/security/recovery/rotate', { reauthToken: await proof(account.token) }, account.token);
  assert.equal(rotated.status, 200);
  assert.equal(rotated.data.oldCodeRevoked, true);
  const recover = (recoveryCode) => post('/v1/auth/password/recover', { email: 'rotator@example.com', recoveryCode, newPassword: 'recovered password' });
  assert.equal((await recover(account.recoveryCode)).status, 400);
  assert.equal((await recover(rotated.data.recoveryCode)).status, 200);
});

test('an account keeps one way in: its last passkey stays unless a password or Google remains', async () => {
  const account = await passkeyAccount('last_key');
  const [first] = (await overview(account.token)).passkeys;
  assert.equal(first.label, 'Passkey 1');
  const remove = async (id) => call('DELETE', `/v1/security/passkeys/${encodeURIComponent(id)}`, { reauthToken: await account.proof() }, account.token);
  assert.equal((await remove(first.id)).status, 409);
  // Password-only changes are refused for an account without a password.
  for (const p of ['/v1/security/password/change', '/v1/security/email/change', '/v1/security/recovery/rotate']) {
    assert.equal((await post(p, { newPassword: 'another long password', email: 'a@example.com', reauthToken: await account.proof() }, account.token)).status, 409, p);
  }

  // With a second passkey the first may go.
  const extra = new Authenticator();
  const add = await post('/v1/auth/passkey/options', { reauthToken: await account.proof() }, account.token);
  assert.equal((await post('/v1/auth/passkey/verify', { challengeId: add.data.challengeId, credential: extra.register(add.data.options, WEBSITE_ORIGIN) }, account.token)).status, 200);
  const both = (await overview(account.token)).passkeys;
  assert.deepEqual(both.map((p) => p.label), ['Passkey 1', 'Passkey 2']);
  assert.equal((await remove(first.id)).status, 200);
  assert.deepEqual((await overview(account.token)).passkeys.map((p) => p.id), [both[1].id]);

  // A Google-only account has nothing to confirm with and cannot drop Google.
  const { users } = await seed(backend, { users: [{ handle: 'google_only', googleSub: 'google-only-sub' }] });
  const linked = await overview(users[0].token);
  assert.equal(typeof linked.google.linkedAt, 'number');
  assert.equal((await post('/v1/security/google/unlink', {}, users[0].token)).status, 409);
});

test('signing out one device or all others ends exactly those sessions', async () => {
  const account = await signUp(backend, 'many_devices');
  const [laptop, phone, tablet] = [await login('many_devices@example.com'), await login('many_devices@example.com'), await login('many_devices@example.com')];
  const phoneId = (await overview(phone)).sessions.find((s) => s.current).id;
  assert.equal((await call('DELETE', `/v1/security/sessions/${phoneId}`, { reauthToken: await proof(account.token) }, account.token)).status, 200);
  assert.deepEqual(await Promise.all([laptop, phone, tablet, account.token].map(async (t) => (await backend.request('/v1/me', { token: t })).status)), [200, 401, 200, 200]);
  const ended = await post('/v1/security/sessions/revoke-others', { reauthToken: await proof(account.token) }, account.token);
  assert.deepEqual(ended.data, { revoked: 2 });
  assert.deepEqual(await Promise.all([laptop, tablet, account.token].map(async (t) => (await backend.request('/v1/me', { token: t })).status)), [401, 401, 200]);
});

test('unlinking Google keeps the password sign-in', async () => {
  const { users } = await seed(backend, { users: [{ handle: 'unlinker', email: 'unlinker@example.com', password: PASSWORD, googleSub: 'google-unlinker' }] });
  const { token } = users[0];
  assert.notEqual((await overview(token)).google, null);
  assert.equal((await post('/v1/security/google/unlink', { reauthToken: await proof(token) }, token)).status, 200);
  assert.equal((await overview(token)).google, null);
  assert.equal((await post('/v1/security/google/unlink', { reauthToken: await proof(token) }, token)).status, 409);
});

test('a store kept from before passkey labels and Google link details gains the columns on open', async () => {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'velmo-store-'));
  try {
    let store = openStore({ dataDir });
    store.run("INSERT INTO users (id, handle, display_name, webauthn_user_id, created_at) VALUES ('u', 'old_user', 'Old', 'w', 1)");
    store.run("INSERT INTO passkeys (id, user_id, public_key, counter, created_at) VALUES ('k', 'u', x'00', 0, 1)");
    store.close();
    const old = new Database(path.join(dataDir, 'velmo.sqlite3'));
    for (const [table, column] of [['passkeys', 'label'], ['users', 'google_email'], ['users', 'google_linked_at']]) old.exec(`ALTER TABLE ${table} DROP COLUMN ${column}`);
    old.close();

    store = openStore({ dataDir });
    assert.deepEqual(store.get('SELECT label FROM passkeys WHERE id = ?', 'k'), { label: '' });
    assert.deepEqual(store.get('SELECT google_email, google_linked_at FROM users WHERE id = ?', 'u'), { google_email: '', google_linked_at: null });
    store.close();
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
