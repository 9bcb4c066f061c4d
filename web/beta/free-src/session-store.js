// Where the session token is kept between page loads. On the website it lives
// in this tab's session storage; the desktop window keeps it in the host's
// credential store instead, and its branch belongs in these three functions.
import { TOKEN_KEY } from './config.js';

export function readSavedToken() {
  try {
    return sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

export async function saveToken(token) {
  sessionStorage.setItem(TOKEN_KEY, token);
}

export async function clearSavedToken() {
  sessionStorage.removeItem(TOKEN_KEY);
}
