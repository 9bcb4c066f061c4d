// The one toast line: a new text replaces the shown one and restarts its time.
import { $ } from './dom.js';

export const TOAST_MS = 3600;

let hideTimer = null;

export function toast(text) {
  const line = $('#liveToast');
  if (!line) return;
  line.textContent = String(text ?? '');
  line.classList.add('show');
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => line.classList.remove('show'), TOAST_MS);
}
