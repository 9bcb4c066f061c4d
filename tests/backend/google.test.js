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

// A link start for `who` (a fresh proof, then the start) and the page's proof.
async function startLink(who, body = {}) {
  const reauth = await post('/v1/security/reauth/password', { password: 'correct horse battery' }, who.token);
  const browserProof = newProof();
  const res = await post('/v1/security/google/start', { reauthToken: reauth.data.reauthToken, browserProof, ...body }, who.token);
  return { res, browserProof, reauthToken: reauth.data.reauthToken };
}

const complete = (who, page, browserProof) => post('/v1/security/google/complete', { flowId: page.searchParams.get('google_flow'), browserProof }, who.token);
const linkedEmail = async (who) => (await backend.request('/v1/security/overview', { token: who.token })).data.google?.email ?? null;

test('linking needs a fresh proof, completes in the session that started it and refuses a Google account linked elsewhere', async () => {
  const { users: [owner] } = await seed(backend, { users: [{ handle: 'linker', password: 'correct horse battery' }, { handle: 'holder', googleSub: 'sub-taken' }] });
  assert.equal((await post('/v1/security/google/start', { browserProof: newProof() }, owner.token)).status, 403);
  assert.equal((await providerReturn((await startLink(owner)).res.data.url, { sub: 'sub-taken' })).searchParams.get('google'), 'already-linked');

  const { res, browserProof } = await startLink(owner);
  const page = await providerReturn(res.data.url, { sub: 'sub-new' });
  assert.equal(page.searchParams.get('google'), 'link');
  assert.equal(await linkedEmail(owner), null, 'the provider return alone links nothing');
  assert.equal((await complete(owner, page, newProof())).status, 400);
  assert.equal((await complete(owner, page, browserProof)).status, 200);
  assert.equal(await linkedEmail(owner), 'sub-new@gmail.example');
  assert.equal((await complete(owner, page, browserProof)).status, 400, 'used once');

  const login = await startLogin();
  const done = await post('/v1/auth/google/exchange', { flowId: (await providerReturn(login.url, { sub: 'sub-new' })).searchParams.get('google_flow'), browserProof: login.proof });
  assert.equal(done.data.profile.id, owner.id);
});

test('a link started by one session cannot be completed by another, not even of the same account', async () => {
  const { users: [mallory, victim] } = await seed(backend, {
    users: [{ handle: 'mallory', email: 'mallory@example.com', password: 'correct horse battery' }, { handle: 'victim', password: 'correct horse battery' }],
  });
  const { res, browserProof } = await startLink(mallory);
  // The victim follows Mallory's provider address and consents with their own Google account.
  const page = await providerReturn(res.data.url, { sub: 'sub-victim' });
  const otherSession = await post('/v1/auth/password/login', { email: 'mallory@example.com', password: 'correct horse battery' });
  for (const who of [victim, { token: otherSession.data.token }]) {
    const refused = await complete(who, page, browserProof);
    assert.equal(refused.status, 403, JSON.stringify(refused.data));
    assert.equal(refused.data.error, 'This Google link was started in another session');
  }
  assert.equal(await linkedEmail(mallory), null);
  assert.equal(await linkedEmail(victim), null);
  assert.equal((await post('/v1/auth/google/exchange', { flowId: page.searchParams.get('google_flow'), browserProof })).status, 400, 'a link is no sign-in');
});

test('a link start with a bad body is refused before it spends the identity proof', async () => {
  const { users: [user] } = await seed(backend, { users: [{ handle: 'careful', password: 'correct horse battery' }] });
  const { res, reauthToken } = await startLink(user, { browserProof: 'short' });
  assert.equal(res.status, 400);
  const again = await post('/v1/security/google/start', { reauthToken, browserProof: newProof() }, user.token);
  assert.equal(again.status, 200, 'the proof is still good');
});
