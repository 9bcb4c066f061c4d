// Google sign-in through a local stand-in of the identity provider. The start
// answers an address under the provider's authorization URL; the provider
// (in tests: the browser test, with a code from /__test/google/code) comes
// back to the callback here, which sends the page back with `google` and
// `google_flow`. The page then trades the flow id and its browser proof for a
// session ("login"), or completes a link with them in the session that
// started it ("link"): the callback itself carries no session, so a link
// that finished there could attach a Google account to whoever started the
// flow. The stand-in is on only when the test controls are.
import { HttpError, redirectReply } from './router.js';
import * as check from './validate.js';
import { newToken, sha256, sameHash } from './secrets.js';
import { now } from './clock.js';
import { findUser } from './records.js';
import { signInResult } from './accounts.js';
import { consumeReauth } from './reauth.js';

export const PROVIDER_AUTHORIZATION_URL = 'https://accounts.google.com/o/oauth2/v2/auth';
const CLIENT_ID = 'velmo-local-stand-in';
const PAGE_PATH = '/beta/index.html';
const FLOW_SECONDS = 600;
const EXCHANGE_SECONDS = 300;
const CODE_SECONDS = 300;
const PROOF = /^[A-Za-z0-9_-]{43}$/;

// The stand-in provider's side: a one-use code for a Google account.
export function issueGoogleCode(store, body) {
  const sub = check.text(body.sub, 'sub', { min: 1, max: 255 });
  const email = body.email === undefined ? '' : check.email(body.email);
  const code = newToken();
  store.run('INSERT INTO google_codes (code, sub, email, expires_at) VALUES (?, ?, ?, ?)', code, sub, email, now() + CODE_SECONDS);
  return code;
}

function takeGoogleCode(store, code) {
  if (!code) return null;
  const row = store.get('SELECT * FROM google_codes WHERE code = ?', code);
  store.run('DELETE FROM google_codes WHERE code = ?', code);
  return row && row.expires_at > now() ? row : null;
}

function withStatus(returnTo, status, flowId = null) {
  const target = new URL(returnTo);
  target.searchParams.set('google', status);
  if (flowId) target.searchParams.set('google_flow', flowId);
  return target.href;
}

// The stand-in is on only when the test controls are.
export const googleEnabled = (app) => Boolean(app.options.testControls);

export function register(router, app) {
  const { store } = app;
  const enabled = () => googleEnabled(app);

  // The start's own request, checked before anything is written or spent.
  function checkStart(req, body) {
    if (!enabled()) throw new HttpError(503, 'Google integration is not configured');
    const proof = typeof body.browserProof === 'string' ? body.browserProof : '';
    if (!PROOF.test(proof)) throw check.bad('browserProof must be 32 random bytes in Base64URL');
    const origin = req.headers.origin;
    if (!origin || !app.options.allowedOrigins.includes(origin)) throw check.bad('Google sign-in must start from the Velmo page');
    return { proof, origin };
  }

  function startFlow({ proof, origin }, intent, session = null) {
    const state = newToken();
    store.run('INSERT INTO google_flows (id, state, intent, proof_hash, return_to, user_id, session_id, status, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
      newToken(), state, intent, sha256(proof), `${origin}${PAGE_PATH}`, session?.user_id ?? null, session?.id ?? null, 'pending', now() + FLOW_SECONDS);
    const params = new URLSearchParams({
      client_id: CLIENT_ID,
      redirect_uri: `${app.baseUrl}/v1/auth/google/callback`,
      response_type: 'code',
      scope: 'openid email profile',
      state,
      prompt: 'select_account',
    });
    return { url: `${PROVIDER_AUTHORIZATION_URL}?${params}` };
  }

  // Decides where the provider's answer leaves the flow: a status word for the page.
  function finishFlow(flow, query) {
    if (flow.expires_at <= now()) return { status: 'expired' };
    if (query.get('error')) return { status: query.get('error') === 'access_denied' ? 'cancelled' : 'failed' };
    const grant = takeGoogleCode(store, query.get('code'));
    if (!grant) return { status: 'failed' };
    const owner = findUser(store, 'google', grant.sub);
    if (flow.intent === 'login') return owner ? { status: 'login', userId: owner.id } : { status: 'not-linked' };
    if (owner && owner.id !== flow.user_id) return { status: 'already-linked' };
    return { status: 'link', grant };
  }

  // The ready flow `flowId` of `intent`, when the page holds its browser proof.
  function readyFlow(body, intent) {
    const flowId = typeof body.flowId === 'string' ? body.flowId : '';
    const proof = typeof body.browserProof === 'string' ? body.browserProof : '';
    const flow = store.get("SELECT * FROM google_flows WHERE id = ? AND intent = ? AND status = 'ready'", flowId, intent);
    if (!flow || flow.expires_at <= now()) throw new HttpError(400, 'Google sign-in expired. Try again.');
    if (!sameHash(sha256(proof), flow.proof_hash)) throw new HttpError(400, 'Google sign-in was started in another browser');
    return flow;
  }

  function spend(flow) {
    const spent = store.run("DELETE FROM google_flows WHERE id = ? AND status = 'ready'", flow.id);
    if (spent.changes !== 1) throw new HttpError(400, 'Google sign-in expired. Try again.');
  }

  router.add('GET', '/v1/auth/google/status', () => ({ enabled: enabled() }), { auth: false });

  router.add('POST', '/v1/auth/google/start', ({ req, body }) => startFlow(checkStart(req, body), 'login'), { auth: false });

  router.add('POST', '/v1/security/google/start', ({ req, body, user, session }) => {
    const start = checkStart(req, body);
    consumeReauth(store, body.reauthToken, user, session);
    return startFlow(start, 'link', session);
  });

  router.add('GET', '/v1/auth/google/callback', ({ query }) => {
    const flow = store.get('SELECT * FROM google_flows WHERE state = ?', query.get('state') || '');
    if (!flow) throw new HttpError(400, 'Unknown Google sign-in request');
    // A repeated callback (a reload of the provider's redirect) changes nothing.
    if (flow.status !== 'pending') return redirectReply(withStatus(flow.return_to, 'expired'));
    const outcome = store.tx(() => finishFlow(flow, query));
    if (outcome.status === 'login') {
      store.run("UPDATE google_flows SET status = 'ready', user_id = ?, expires_at = ? WHERE id = ?", outcome.userId, now() + EXCHANGE_SECONDS, flow.id);
    } else if (outcome.status === 'link') {
      store.run("UPDATE google_flows SET status = 'ready', google_sub = ?, google_email = ?, expires_at = ? WHERE id = ?",
        outcome.grant.sub, outcome.grant.email, now() + EXCHANGE_SECONDS, flow.id);
    } else {
      store.run('DELETE FROM google_flows WHERE id = ?', flow.id);
      return redirectReply(withStatus(flow.return_to, outcome.status));
    }
    return redirectReply(withStatus(flow.return_to, outcome.status, flow.id));
  }, { auth: false });

  router.add('POST', '/v1/auth/google/exchange', ({ req, body }) => {
    const flow = readyFlow(body, 'login');
    spend(flow);
    return signInResult(store, flow.user_id, req);
  }, { auth: false });

  // A link completes only in the session that started it, which the page
  // proves with its bearer token as well as the browser proof.
  router.add('POST', '/v1/security/google/complete', ({ body, user, session }) => {
    const flow = readyFlow(body, 'link');
    if (flow.session_id !== session.id || flow.user_id !== user.id) throw new HttpError(403, 'This Google link was started in another session');
    store.tx(() => {
      spend(flow);
      const owner = findUser(store, 'google', flow.google_sub);
      if (owner && owner.id !== user.id) throw new HttpError(409, 'That Google account is already connected to a different Velmo account.');
      store.run('UPDATE users SET google_sub = ?, google_email = ?, google_linked_at = ? WHERE id = ?', flow.google_sub, flow.google_email, now(), user.id);
    });
    return { ok: true };
  });
}
