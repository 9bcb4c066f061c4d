// The session lifecycle: restore at load, the start-up sequence that turns a
// token into a running app view, storing and forgetting the token, sign-out
// and the end of a session the backend no longer accepts.
import { callHooks, callModule } from './hooks.js';
import { NATIVE_DESKTOP, clearSavedToken, readHostToken, readSavedToken, saveToken } from './session-store.js';
import { setMe, state } from './state.js';
import { toast } from './toast.js';
import { feedback, showView } from './views.js';

const EXPIRED_AT_START = 'Session expired. Sign in again.';
const UNREACHABLE_AT_START =
  'Could not reach Velmo. Your login is saved; reconnect to the internet and reopen the app.';
const REVOKED = 'Your Velmo session expired or was revoked. Sign in again.';

export function createSession({ request, refreshNavigation, render, sync, authScreen }) {
  async function rememberSession(token) {
    state.token = token;
    await saveToken(token);
  }

  // The token is cleared only once the store has answered.
  async function clearRememberedSession() {
    await clearSavedToken();
    state.token = null;
  }

  // A 401 on an authenticated call. Unlike sign-out it runs no logout hook and
  // keeps the selected server and conversation; modules learn of it through
  // `me` becoming null.
  async function expire() {
    await clearRememberedSession();
    setMe(null);
    sync.stop();
    showView('auth');
    feedback(REVOKED, true);
  }

  async function bootstrap() {
    const answer = await request('/v1/me');
    setMe(answer.profile);
    callModule('VelmoIdentity', 'reset');
    await refreshNavigation(true);
    showView('app');
    render();
    sync.start();
    callHooks('onLogin');
  }

  // Every sign-in route ends here. A start-up that fails leaves the page on
  // the sign-in view, signed out in memory; the stored token is tried again at
  // the next load.
  async function signIn(token, profile = null) {
    await rememberSession(token);
    if (profile) setMe(profile);
    try {
      await bootstrap();
    } catch (error) {
      setMe(null);
      sync.stop();
      throw error;
    }
  }

  async function initialize() {
    if (NATIVE_DESKTOP) state.token = await readHostToken();
    if (!state.token) {
      authScreen();
      return;
    }
    try {
      await bootstrap();
    } catch (error) {
      if (error.status === 401) await clearRememberedSession();
      authScreen();
      feedback(error.status === 401 ? EXPIRED_AT_START : UNREACHABLE_AT_START, true);
    }
  }

  async function signOut() {
    callModule('VelmoIdentity', 'reset');
    try {
      await request('/v1/auth/logout', 'POST', {});
    } catch {
      // Signing out goes on whatever the backend answered.
    }
    await clearRememberedSession();
    callHooks('onLogout');
    authScreen();
    toast('Signed out');
  }

  // A desktop start-up that failed for want of the network is tried again,
  // with the token read anew from the host, when the network comes back.
  window.addEventListener('online', () => {
    if (NATIVE_DESKTOP && state.token && !state.me) initialize();
  });

  return {
    loadToken: () => (state.token = readSavedToken()),
    expire,
    signIn,
    acceptSession: (token) => signIn(token),
    initialize,
    signOut,
  };
}
