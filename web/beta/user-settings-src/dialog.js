// The settings dialog: building and closing it, the navigation with its
// search, rendering a section (guarded by `epoch` against stale renders),
// the keyboard rules and the embedding of the security panel.
import { el, userText } from '../free-src/dom.js';
import { api, me, toast, failureText } from './core.js';
import { wrapTab } from '../servers-src/focus-trap.js';
import { icon } from './icons.js';
import { load } from './prefs.js';
import { NAVIGATION, SECURITY_SECTIONS, initials, searchNavigation, sectionLabel } from './rules.js';
import { stopPreview } from './devices.js';
import { SECTIONS } from './sections.js';

let epoch = 0;
let section = null;
let view = null; // the open dialog's elements

export const isOpen = () => view !== null;
export const shownSection = () => section;
// A render that awaited something checks this before it goes on.
export const renderIsCurrent = (ticket) => view !== null && ticket === epoch;

const FOCUSABLE = 'button:enabled, input:enabled, select:enabled, textarea:enabled';

function navItem({ key, label, icon: name }) {
  const item = el('button', 'us-nav-item');
  item.type = 'button';
  item.dataset.section = key;
  item.append(icon(name), el('span', null, label));
  item.addEventListener('click', () => {
    stopPreview();
    render(key).catch((error) => toast(failureText(error)));
  });
  return item;
}

function filterNavigation(text) {
  const { keys, groups } = searchNavigation(text);
  for (const node of view.nav.querySelectorAll('.us-nav-group')) {
    node.hidden = !groups.has(node.dataset.group);
    for (const item of node.querySelectorAll('.us-nav-item')) item.hidden = !keys.has(item.dataset.section);
  }
}

function build() {
  const backdrop = el('div', 'velmo-settings-backdrop');
  backdrop.addEventListener('click', () => close());

  const dialog = el('section', 'user-settings');
  dialog.id = 'userSettings';
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  dialog.setAttribute('aria-label', 'User settings');

  const sidebar = el('aside', 'us-sidebar');
  const identity = el('button', 'us-identity');
  identity.type = 'button';
  const identityAvatar = el('span', 'us-avatar');
  const identityName = userText('strong', 'us-identity-name');
  const identityText = el('span', 'us-identity-text');
  identityText.append(identityName, el('small', null, 'Edit profile'));
  identity.append(identityAvatar, identityText);
  identity.addEventListener('click', () => render('profiles').catch((error) => toast(failureText(error))));

  const search = el('input', 'us-search');
  search.type = 'search';
  search.placeholder = 'Search settings';
  search.setAttribute('aria-label', 'Search settings');

  const nav = el('nav', 'us-nav');
  for (const { group, sections } of NAVIGATION) {
    const node = el('div', 'us-nav-group');
    node.dataset.group = group;
    node.append(el('p', 'us-nav-heading', group), ...sections.map(navItem));
    nav.append(node);
  }
  search.addEventListener('input', () => filterNavigation(search.value));

  const logout = el('button', 'us-logout', 'Log out');
  logout.type = 'button';
  logout.addEventListener('click', () => {
    close();
    document.getElementById('signOutBtn')?.click();
  });
  sidebar.append(identity, search, nav, logout);

  const main = el('div', 'us-main');
  const top = el('div', 'us-topbar');
  const topLabel = el('h1', 'us-top-label', 'Account info');
  topLabel.id = 'usTopLabel';
  const closeButton = el('button', 'us-close', '×');
  closeButton.type = 'button';
  closeButton.setAttribute('aria-label', 'Close settings');
  closeButton.addEventListener('click', () => close());
  top.append(topLabel, closeButton);
  const pane = el('div', 'us-content');
  main.append(top, pane);
  dialog.append(sidebar, main);

  document.body.append(backdrop, dialog);
  document.body.classList.add('settings-open');
  view = { backdrop, dialog, nav, pane, topLabel, identityAvatar, identityName };
}

function markNavigation(key) {
  for (const item of view.nav.querySelectorAll('.us-nav-item')) {
    const selected = item.dataset.section === key;
    item.classList.toggle('selected', selected);
    item.setAttribute('aria-current', selected ? 'page' : 'false');
  }
}

function refreshIdentity() {
  const name = me()?.display_name ?? '';
  view.identityAvatar.textContent = initials(name);
  view.identityName.textContent = name;
}

// Renders of a security section still waiting for the panel, by ticket.
const securityWaits = new Set();

async function loadSecurityPanel(ticket) {
  securityWaits.add(ticket);
  try {
    await window.VelmoSecurity.openSecurity();
  } finally {
    securityWaits.delete(ticket);
  }
}

// The context a section renders with.
function sectionContext(ticket) {
  return {
    show: (key) => render(key).catch((error) => toast(failureText(error))),
    close,
    isCurrent: () => renderIsCurrent(ticket),
    loadSecurityPanel: () => loadSecurityPanel(ticket),
  };
}

export async function render(key) {
  if (!view) return;
  const renderer = SECTIONS[key] ?? SECTIONS.account;
  section = SECTIONS[key] ? key : 'account';
  epoch += 1;
  const ticket = epoch;
  markNavigation(section);
  view.topLabel.textContent = sectionLabel(section);
  view.pane.scrollTop = 0;
  refreshIdentity();
  view.pane.replaceChildren();
  await renderer(view.pane, sectionContext(ticket));
}

export async function open(key = 'account') {
  window.VelmoFriends?.closeAccountMenu?.();
  document.getElementById('liveDetails')?.classList.remove('drawer-open');
  api()?.closeModal();
  if (!view) build();
  try {
    await load();
  } catch (error) {
    toast(failureText(error));
    return;
  }
  try {
    await render(key);
  } catch (error) {
    toast(failureText(error));
  }
  view?.nav.querySelector('.us-nav-item.selected')?.focus();
}

export function close() {
  stopPreview();
  epoch += 1;
  if (!view) return;
  view.backdrop.remove();
  view.dialog.remove();
  view = null;
  section = null;
  document.body.classList.remove('settings-open');
  document.getElementById('velmoSettings')?.focus();
}

// The security panel inside the open dialog, keeping only the sections the
// shown account section is about.
export function embed(kind, _title, html, onOpen) {
  if (kind !== 'security') return false;
  const area = view && Object.hasOwn(SECURITY_SECTIONS, section) ? document.getElementById('usSecurityEditor') : null;
  // The panel of a render that a newer render or a close made stale is
  // dropped, rather than popping up in the shared modal.
  if (securityWaits.size > 0 && !(area && securityWaits.has(epoch))) return true;
  if (!area) return false;
  if (document.getElementById('liveOverlay')?.classList.contains('open')) api()?.closeModal();
  // `html` is the security panel's own fixed markup; its backend texts are
  // filled in by `onOpen` as text.
  const markup = document.createElement('template');
  markup.innerHTML = String(html ?? '');
  area.replaceChildren(markup.content);
  if (typeof onOpen === 'function') onOpen();
  const keep = SECURITY_SECTIONS[section];
  for (const node of area.querySelectorAll('.sec-section')) if (!keep.includes(node.dataset.section)) node.remove();
  for (const node of area.querySelectorAll('.sec-intro')) node.remove();
  return true;
}

// Escape closes the dialog and Tab stays inside it, but only while nothing
// above the dialog (the shared modal, the crop editor) owns the keyboard.
export function bindKeyboard() {
  document.addEventListener(
    'keydown',
    (event) => {
      if (!view) return;
      if (document.getElementById('liveOverlay')?.classList.contains('open')) return;
      if (document.querySelector('.velmo-crop-overlay')) return;
      if (event.key === 'Escape') {
        event.stopImmediatePropagation();
        event.preventDefault();
        close();
        return;
      }
      if (event.key === 'Tab') wrapTab(event, view.dialog, FOCUSABLE);
    },
    true,
  );
}
