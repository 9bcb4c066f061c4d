// The one toast line: a new text replaces the shown one and restarts its time.
import { $, USER_TEXT_CLASS } from './dom.js';

export const TOAST_MS = 3600;

let hideTimer = null;

// `text` is a string, or a node built with withUserText when a toast quotes a
// name in the page's own words. Toasts carry backend messages too, so the line
// is user text either way.
export function toast(text) {
  const line = $('#liveToast');
  if (!line) return;
  line.classList.add(USER_TEXT_CLASS);
  line.replaceChildren(text instanceof Node ? text : String(text ?? ''));
  line.classList.add('show');
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => line.classList.remove('show'), TOAST_MS);
}
