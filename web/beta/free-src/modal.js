// The one shared modal and the submit/error helpers of the dialogs built in it.
//
// Markup contract: `showModal` inserts its `markup` argument as markup, so it
// must be fixed text written in the source: element structure, ids, classes
// and the dialog's own constant labels. Every text that comes from a user or
// the backend (names, handles, codes, error messages) is filled in afterwards,
// in `onOpen`, through textContent. No caller builds the markup from such text.
import { $, el, setUserText, userText } from './dom.js';
import { callModule } from './hooks.js';
import { SESSION_EVENT, state } from './state.js';
import { toast } from './toast.js';

// What the open dialog asked to run once it is closed. A dialog that another
// replaces was never closed, so opening a dialog drops it.
let afterClose = null;

// The server dialogs dress the modal as their own; the next dialog, or none,
// must not inherit their look or their name.
function clearFrame(modal) {
  modal.classList.remove('server-modal');
  modal.removeAttribute('aria-label');
}

export function closeModal() {
  const closed = afterClose;
  afterClose = null;
  callModule('VelmoDiscovery', 'close');
  $('#liveOverlay')?.classList.remove('open');
  const modal = $('#liveModal');
  if (modal) {
    modal.replaceChildren();
    clearFrame(modal);
  }
  $('#addSpace')?.focus();
  closed?.();
}

export function showModal(title, markup, onOpen, onClose) {
  afterClose = typeof onClose === 'function' ? onClose : null;
  const modal = $('#liveModal');
  const header = el('div', 'live-modal-header');
  // Titles may be a member's name.
  const heading = userText('h2', null, title);
  const close = el('button', 'icon-btn', '✕');
  close.type = 'button';
  close.id = 'modalClose';
  close.setAttribute('aria-label', 'Close');
  header.append(heading, close);

  const body = document.createElement('template');
  body.innerHTML = String(markup ?? '');
  clearFrame(modal);
  modal.replaceChildren(header, body.content);
  $('#liveOverlay').classList.add('open');
  close.addEventListener('click', closeModal);
  if (typeof onOpen === 'function') onOpen();
}

// Error line of the open dialog, or the toast when the dialog has none.
export function notice(text) {
  const line = $('#modalError');
  if (line) setUserText(line, text);
  else toast(text);
}

export function handleError(error) {
  notice(error?.message || 'Request failed');
}

// A session that ends takes the dialog with it and the sign-in view says why:
// a task it cut short (a crop cancelled with it, a refused request) has
// nobody left to tell.
export function modalForm(event, task) {
  event.preventDefault();
  const form = event.target;
  const button = event.submitter || null;
  if (button) button.disabled = true;
  setTimeout(async () => {
    try {
      await task();
    } catch (error) {
      if (form.isConnected || state.me) handleError(error);
    } finally {
      if (button) button.disabled = false;
    }
  }, 0);
}

// Backdrop clicks and Escape close the modal; Escape also closes the sidebar
// drawer, but leaves everything alone while the image crop editor is open.
// Escape is heard on the window, after the document: a floating panel that
// handles the key first can stop it there. With no modal open it closes
// nothing, so it leaves the focus where that panel put it. A press that
// closed something is claimed for the layers below (escape.js).
// A session that ends, however it ends, takes its dialog with it: the modal
// holds that account's data and would lie over the sign-in view.
export function bindModalDismissal() {
  const overlay = $('#liveOverlay');
  document.addEventListener(SESSION_EVENT, (event) => {
    if (event.detail?.signedIn === false && overlay?.classList.contains('open')) closeModal();
  });
  overlay?.addEventListener('click', (event) => {
    if (event.target === overlay) closeModal();
  });
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || document.querySelector('.velmo-crop-overlay')) return;
    const sidebar = $('#liveSidebar');
    if (overlay?.classList.contains('open') || sidebar?.classList.contains('open')) event.preventDefault();
    if (overlay?.classList.contains('open')) closeModal();
    sidebar?.classList.remove('open');
  });
}
