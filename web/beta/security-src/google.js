// Google sign-in: the status check that arms the sign-in view's button, the
// launcher (shared with linking Google from the security panel) and the
// handling of the identity provider's return to this page.
import { securityCore } from './core.js';

// The only addresses a Google start answer may send the page to. The slash
// after the host keeps look-alike hosts (accounts.google.com.example) out.
const GOOGLE_AUTHORIZATION_PREFIX = 'https://accounts.google.com/';
const OAUTH_PROOF_KEY = 'velmo-oauth-proof';

let oauthReady = false;

const GOOGLE_RETURN_MESSAGES = {
  linked: 'Google linked to your Velmo account',
  cancelled: 'Google connection cancelled',
  expired: 'Google authorization expired. Retry.',
  failed: 'Google sign-in could not be completed',
  unavailable: 'Google integration is not configured',
  'not-linked':
    'No Velmo account is linked to that Google account. Sign in to Velmo first, then connect Google in Security settings.',
  'already-linked': 'That Google account is already connected to a different Velmo account.',
};

// 32 random bytes as Base64URL without padding: ties the provider's return to
// the tab that started the flow.
function makeBrowserProof() {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The sign-in view's status line, written as plain text; its state (error or
// progress look) is left as it was. It may carry the backend's words, so it
// is user text under the page's text rule (ui-base.css).
function writeAuthStatus(text) {
  const line = document.getElementById('authFeedback');
  if (!line) return;
  line.textContent = String(text ?? '');
  line.classList.add('velmo-user-text');
}

// A toast while someone is signed in, else the sign-in view's status line.
function showGoogleOutcome(text) {
  if (securityCore.getState().me) securityCore.toast(text);
  else writeAuthStatus(text);
}

export async function checkGoogleStatus() {
  try {
    const answer = await securityCore.request('/v1/auth/google/status', 'GET', undefined, false);
    oauthReady = answer.enabled === true;
  } catch {
    oauthReady = false;
  }
  const button = document.getElementById('googleSignIn');
  if (!button) return;
  button.disabled = !oauthReady;
  button.textContent = oauthReady ? 'Continue with Google' : 'Google sign-in · not configured';
  button.title = oauthReady
    ? 'Sign in to an existing linked Velmo account'
    : 'Google OAuth credentials have not been configured for Velmo';
}

export async function googleLaunch(intent, reauthToken) {
  const browserProof = makeBrowserProof();
  sessionStorage.setItem(OAUTH_PROOF_KEY, browserProof);
  try {
    const answer =
      intent === 'link'
        ? await securityCore.request('/v1/security/google/start', 'POST', { reauthToken, browserProof })
        : await securityCore.request('/v1/auth/google/start', 'POST', { browserProof }, false);
    const url = typeof answer.url === 'string' ? answer.url : '';
    if (!url.startsWith(GOOGLE_AUTHORIZATION_PREFIX)) throw new Error('Google returned an unexpected sign-in URL');
    window.location.assign(url);
  } catch (error) {
    sessionStorage.removeItem(OAUTH_PROOF_KEY);
    throw error;
  }
}

// The flow id of the return and this tab's proof, or the expiry failure.
function returnedFlow(flowId) {
  const browserProof = sessionStorage.getItem(OAUTH_PROOF_KEY);
  if (!flowId || !browserProof) throw new Error('Google sign-in expired. Try again.');
  return { flowId, browserProof };
}

async function exchangeGoogleFlow(flowId) {
  const answer = await securityCore.request('/v1/auth/google/exchange', 'POST', returnedFlow(flowId), false);
  if (!answer.token) throw new Error('Google sign-in was not completed.');
  sessionStorage.removeItem(OAUTH_PROOF_KEY);
  await securityCore.acceptSession(answer.token);
  securityCore.toast('Signed in with your linked Google account');
}

// A link finishes here, with this tab's session, so that a provider return
// reached from a link someone else started attaches nothing to their account.
async function completeGoogleLink(flowId) {
  const flow = returnedFlow(flowId);
  if (!securityCore.getAuthToken()) throw new Error('Google sign-in expired. Try again.');
  await securityCore.request('/v1/security/google/complete', 'POST', flow);
  sessionStorage.removeItem(OAUTH_PROOF_KEY);
  securityCore.toast(GOOGLE_RETURN_MESSAGES.linked);
}

export async function handleGoogleRedirect() {
  const params = new URLSearchParams(window.location.search);
  if (!params.has('google')) return;
  const status = params.get('google');
  const flowId = params.get('google_flow');
  // The return parameters (and anything else in the address) go first, so a
  // reload can never replay them.
  history.replaceState(null, '', window.location.pathname);

  if (status === 'login') {
    try {
      await exchangeGoogleFlow(flowId);
    } catch (error) {
      showGoogleOutcome(error.message);
    }
    return;
  }
  // The signed-in user may not be loaded yet, so a link's outcome is a toast
  // like "linked".
  if (status === 'link') {
    await completeGoogleLink(flowId).catch((error) => securityCore.toast(error.message));
    return;
  }
  sessionStorage.removeItem(OAUTH_PROOF_KEY);
  // Own keys only: a status such as "constructor" must not reach the prototype.
  const message = Object.hasOwn(GOOGLE_RETURN_MESSAGES, status)
    ? GOOGLE_RETURN_MESSAGES[status]
    : 'Google sign-in was not completed';
  if (status === 'linked') securityCore.toast(message);
  else showGoogleOutcome(message);
}

// The sign-in view's Google button.
export function bindGoogleSignIn() {
  document.getElementById('googleSignIn')?.addEventListener('click', () => {
    if (!oauthReady) return;
    googleLaunch('login').catch((error) => writeAuthStatus(error.message));
  });
}
