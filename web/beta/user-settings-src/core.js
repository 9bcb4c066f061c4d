// The core object and the few page services every settings module uses,
// looked up when used (the core may publish after this script runs).
import { USER_TEXT_CLASS } from '../free-src/dom.js';

export const api = () => window.VelmoConnected;
export const me = () => api()?.getState().me ?? null;

export function toast(text) {
  api()?.toast(text);
}

export const failureText = (error) => error?.message || 'Request failed';

export function readStored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage refused (private mode): the page still follows the value.
  }
}

// Copies text; a refused clipboard shows the text itself, unless `quiet`.
export async function copyText(text, done, { quiet = false } = {}) {
  try {
    await navigator.clipboard.writeText(text);
    toast(done);
  } catch {
    if (!quiet) toast(text);
  }
}

export { USER_TEXT_CLASS };
