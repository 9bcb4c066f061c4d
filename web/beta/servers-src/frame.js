// The frame every dialog of the servers module is drawn in: the core's shared
// modal with a content container and an error line, marked as a server
// dialog, focus on its first control, and a focus trap while it is open.
import { $, el } from '../free-src/dom.js';
import { wrapTab } from './focus-trap.js';

export const api = () => window.VelmoConnected;

// Fixed markup only; every text goes in afterwards as text.
const FRAME_MARKUP = '<div id="serverContent" class="server-content"></div><p id="serverError" class="live-modal-error" role="alert"></p>';

const STEPS = ['Template', 'Audience', 'Customize'];

function progressBar(step) {
  const bar = el('ol', 'server-progress');
  STEPS.forEach((name, index) => {
    const number = index + 1;
    const part = el('li', 'server-progress-part');
    const badge = el('span', 'server-progress-number', number < step ? '✓' : String(number));
    if (number < step) part.classList.add('completed');
    if (number === step) {
      part.classList.add('current');
      part.setAttribute('aria-current', 'step');
    }
    part.append(badge, el('span', 'server-progress-name', name));
    bar.append(part);
  });
  return bar;
}

// Opens a dialog and returns its content container. `step` (1 to 3) adds the
// wizard's progress bar; `caption` the step line.
export function serverModal(title, { step = 0, caption = '' } = {}) {
  api().showModal(title, FRAME_MARKUP);
  const modal = $('#liveModal');
  modal.classList.add('server-modal');
  modal.setAttribute('aria-label', title);
  const content = $('#serverContent');
  if (step) content.append(progressBar(step));
  if (caption) content.append(el('p', 'server-step', caption));
  queueMicrotask(() => {
    modal.querySelector('input, button:not(#modalClose), select, textarea')?.focus();
  });
  return content;
}

// Which dialog the shared modal shows: its header, made anew for every
// dialog, or null while the modal is closed.
const dialogMark = () => ($('#liveOverlay')?.classList.contains('open') ? $('#liveModal')?.firstElementChild ?? null : null);

// Loads what a dialog is about to show. A slow answer (or failure) is dropped
// once the dialog it was asked from has closed or another has taken its
// place, or the session it was asked in has ended, so a closed dialog stays
// closed and nothing opens over the sign-in view; the result is then
// undefined. `report` tells a failure that is still current.
export async function loadForDialog(path, report = showError) {
  const asked = { dialog: dialogMark(), token: api().getAuthToken() };
  const current = () => dialogMark() === asked.dialog && asked.token !== null && api().getAuthToken() === asked.token;
  try {
    const answer = await api().request(path);
    return current() ? answer : undefined;
  } catch (error) {
    if (current()) report(error);
    return undefined;
  }
}

// Errors go to the open dialog's error line, else to the toast.
export function showError(error) {
  const text = typeof error === 'string' ? error : error?.message || 'Request failed';
  const line = $('#serverError');
  if (line) line.textContent = text;
  else api().toast(text);
}

export const clearError = () => {
  const line = $('#serverError');
  if (line) line.textContent = '';
};

export function button(text, className = 'button', type = 'button') {
  const node = el('button', className, text);
  node.type = type;
  return node;
}

// Runs a request with its button disabled; failures reach the error line.
export async function busy(buttons, task) {
  const list = Array.isArray(buttons) ? buttons : [buttons];
  for (const b of list) b.disabled = true;
  try {
    await task();
  } catch (error) {
    showError(error);
  } finally {
    for (const b of list) b.disabled = false;
  }
}

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select, textarea, a[href]';

// Tab wraps around inside a server dialog; it stands still while the crop
// editor is open above it.
export function bindFocusTrap() {
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const modal = $('#liveModal');
    if (!modal?.classList.contains('server-modal') || !modal.querySelector('#serverContent')) return;
    if (document.querySelector('.velmo-crop-overlay')) return;
    wrapTab(event, modal, FOCUSABLE);
  });
}
