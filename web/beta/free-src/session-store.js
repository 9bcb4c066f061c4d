// Where the session token is kept between page loads. On the website it lives
// in this tab's session storage; in the desktop window only the host's
// credential store holds it, reached through the host bridge.
import { DESKTOP_ORIGINS, TOKEN_KEY } from './config.js';
import { toast } from './toast.js';

// The page is in the desktop window exactly when it is served from the host's
// asset origin; nothing else is trusted as a signal.
export const NATIVE_DESKTOP = DESKTOP_ORIGINS.includes(window.location.origin);

function invokeHost(name, args = {}) {
  return window.VelmoBridge.invoke(name, args);
}

function forgetStoredCopy() {
  try {
    sessionStorage.removeItem(TOKEN_KEY);
  } catch {
    // Storage may be unavailable; there is then nothing to forget.
  }
}

// Website only: the desktop window never reads session storage.
export function readSavedToken() {
  if (NATIVE_DESKTOP) return null;
  try {
    return sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

// Desktop only: the saved sign-in, or null when none is saved or the host
// cannot read it.
export async function readHostToken() {
  try {
    const token = await invokeHost('velmo_session_get');
    return typeof token === 'string' ? token : null;
  } catch {
    console.warn('Windows saved sign-in unavailable');
    return null;
  }
}

// Never fails: a host that refuses the token leaves the user signed in for
// this run only.
export async function saveToken(token) {
  if (!NATIVE_DESKTOP) {
    sessionStorage.setItem(TOKEN_KEY, token);
    return;
  }
  forgetStoredCopy();
  try {
    await invokeHost('velmo_session_save', { token });
  } catch {
    console.warn('Velmo could not store the sign-in in Windows Credential Manager');
    toast('Signed in, but Windows could not remember this login.');
  }
}

export async function clearSavedToken() {
  forgetStoredCopy();
  if (!NATIVE_DESKTOP) return;
  try {
    await invokeHost('velmo_session_clear');
  } catch {
    console.warn('Could not clear Velmo session from Windows Credential Manager');
  }
}
