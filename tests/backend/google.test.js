// Google sign-in through the local provider stand-in: start, the provider's
// return to the callback, and the exchange of flow id and browser proof.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { startBackend, seed, WEBSITE_ORIGIN } from './helpers.js';

let backend;
before(async () => { backend = await startBackend(); });
after(() => backend.stop());

const post = (p, json, token, headers = { origin: WEBSITE_ORIGIN }) => backend.request(p, { method: 'POST', json, token, headers });
const newProof = () => crypto.randomBytes(32).toString('base64url');

// Plays the provider: consent (or refusal) for a Google account, back to redirect_uri.
async function providerReturn(startUrl, { sub, error } = {}) {
  const url = new URL(startUrl);
  const back = new URL(url.searchParams.get('redirect_uri'));
  back.searchParams.set('state', url.searchParams.get('state'));
  if (error) back.searchParams.set('error', error);
  else back.searchParams.set('code', (await post('/__test/google/code', { sub, email: `${sub}@gmail.example` })).data.code);
  const res = await backend.request(`${back.pathname}${back.search}`);
  assert.equal(res.status, 302);
  return new URL(res.headers.location);
}

async function startLogin(proof = newProof()) {
  const res = await post('/v1/auth/google/start', { browserProof: proof });
  assert.equal(res.status, 200, JSON.stringify(res.data));
  return { proof, url: res.data.url };
}

test('status is enabled and start answers an address under the provider prefix', async () => {
  assert.deepEqual((await backend.request('/v1/auth/google/status')).data, { enabled: true });
  const { url } = await startLogin();
  assert.ok(url.startsWith('https://accounts.google.com/'), url);
  assert.equal(new URL(new URL(url).searchParams.get('redirect_uri')).origin, backend.url);

  assert.equal((await post('/v1/auth/google/start', { browserProof: 'short' })).status, 400);
  assert.equal((await post('/v1/auth/google/start', { browserProof: newProof() }, undefined, { origin: 'https://evil.example' })).status, 400);
  assert.equal((await post('/v1/auth/google/start', { browserProof: newProof() }, undefined, {})).status, 400);
});

test('a linked account signs in once, and only with the proof of the browser that started', async () => {
  const [user] = (await seed(backend, { users: [{ handle: 'googler', googleSub: 'sub-googler' }] })).users;
  const { proof, url } = await startLogin();
  const page = await providerReturn(url, { sub: 'sub-googler' });
  assert.equal(page.origin + page.pathname, `${WEBSITE_ORIGIN}/beta/index.html`);
  assert.equal(page.searchParams.get('google'), 'login');
  const flowId = page.searchParams.get('google_flow');

  assert.equal((await post('/v1/auth/google/exchange', { flowId, browserProof: newProof() })).status, 400);
  const done = await post('/v1/auth/google/exchange', { flowId, browserProof: proof });
  assert.equal(done.status, 200);
  assert.equal(done.data.profile.id, user.id);
  assert.equal((await backend.request('/v1/me', { token: done.data.token })).status, 200);
  assert.equal((await post('/v1/auth/google/exchange', { flowId, browserProof: proof })).status, 400, 'used once');
});

test('the provider return reports each outcome to the page', async () => {
  await seed(backend, { users: [{ handle: 'linked_one', googleSub: 'sub-linked' }] });
  const outcome = async (setup) => (await providerReturn((await startLogin()).url, setup)).searchParams.get('google');
  assert.equal(await outcome({ sub: 'sub-nobody' }), 'not-linked');
  assert.equal(await outcome({ error: 'access_denied' }), 'cancelled');
  assert.equal(await outcome({ error: 'server_error' }), 'failed');

  // A forged code fails; a late return has expired.
  const { url } = await startLogin();
  const state = new URL(url).searchParams.get('state');
  const forged = await backend.request(`/v1/auth/google/callback?state=${state}&code=made-up`);
  assert.equal(new URL(forged.headers.location).searchParams.get('google'), 'failed');
  const late = await startLogin();
  await post('/__test/clock', { offsetSeconds: 601 });
  const expired = await providerReturn(late.url, { sub: 'sub-linked' });
  await post('/__test/clock', { offsetSeconds: 0 });
  assert.equal(expired.searchParams.get('google'), 'expired');
  assert.equal((await backend.request('/v1/auth/google/callback?state=unknown&code=x')).status, 400);
});

test('linking needs a fresh proof and refuses a Google account linked elsewhere', async () => {
  const { users: [owner] } = await seed(backend, { users: [{ handle: 'linker', password: 'correct horse battery' }, { handle: 'holder', googleSub: 'sub-taken' }] });
  const start = async () => {
    const reauth = await post('/v1/security/reauth/password', { password: 'correct horse battery' }, owner.token);
    return post('/v1/security/google/start', { reauthToken: reauth.data.reauthToken, browserProof: newProof() }, owner.token);
  };
  assert.equal((await post('/v1/security/google/start', { browserProof: newProof() }, owner.token)).status, 403);
  assert.equal((await providerReturn((await start()).data.url, { sub: 'sub-taken' })).searchParams.get('google'), 'already-linked');
  assert.equal((await providerReturn((await start()).data.url, { sub: 'sub-new' })).searchParams.get('google'), 'linked');

  const { proof, url } = await startLogin();
  const page = await providerReturn(url, { sub: 'sub-new' });
  const done = await post('/v1/auth/google/exchange', { flowId: page.searchParams.get('google_flow'), browserProof: proof });
  assert.equal(done.data.profile.id, owner.id);
});
