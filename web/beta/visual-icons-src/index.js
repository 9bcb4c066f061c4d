// The icon layer: swaps the text glyphs of the page's buttons for line icons
// and keeps doing so as other scripts redraw. One pass per animation frame;
// a pass over nodes whose mark is unchanged writes nothing, so the layer's
// own writes never keep its observer busy.
import { drawIcon } from './drawings.js';

const ICON_SELECTOR = ':scope > svg.velmo-icon';
const SLASHABLE = new Set(['mic', 'headphones']);

function setLabel(node, label) {
  if (!label) return;
  if (node.getAttribute('aria-label') !== label) node.setAttribute('aria-label', label);
  if (node.title !== label) node.title = label;
}

// Puts icon `name` on `node`: in place of all its content (`whole`), or in
// place of its leading icon, or first.
function replace(node, name, label, whole = true) {
  if (!node) return;
  const active = node.classList.contains('active');
  const mark = `${name}:${active}`;
  const current = node.querySelector(ICON_SELECTOR);
  if (node.dataset.iconKey !== mark || !current) {
    const icon = drawIcon(name, active && SLASHABLE.has(name));
    if (whole) node.replaceChildren(icon);
    else if (current) current.replaceWith(icon);
    else node.prepend(icon);
    node.dataset.iconKey = mark;
  }
  setLabel(node, label);
}

// Rewrites a node's text once, with an icon first.
function rewriteOnce(node, name, text) {
  if (!node || node.dataset.iconReady === '1') return;
  node.replaceChildren(drawIcon(name), document.createTextNode(text));
  node.dataset.iconKey = `${name}:false`;
  node.dataset.iconReady = '1';
}

const RULES = [
  ['#homeNav', 'home', 'Home'],
  ['#addSpace', 'plus', 'Create or join a server'],
  ['#themeBtn', 'theme', 'Switch theme'],
  ['#securityMobileBtn', 'shield', 'Security and sign-in'],
  ['#spaceMenu', 'more', 'Server options'],
  ['#searchMembers', 'search', 'Find a member'],
  ['#inviteBtn', 'friends', 'Invite a member'],
  ['#velmoMic', 'mic'],
  ['#velmoDeafen', 'headphones'],
  ['#velmoSettings', 'settings', 'User settings'],
  ['#newChannel', 'plus', 'Create channel'],
  ['#newGroup', 'plus', 'Create group chat'],
];
const CARD_ICONS = ['servers', 'join', 'chat', 'friends'];

function friendsNav() {
  const nav = document.getElementById('velmoFriendsNav');
  if (!nav) return;
  nav.querySelectorAll('.velmo-friends-nav-icon').forEach((glyph) => glyph.remove());
  if (nav.dataset.iconReady === '1') return;
  for (const child of nav.childNodes) {
    if (child.nodeType !== Node.TEXT_NODE) continue;
    child.textContent = child.textContent.replace(/^[^\p{L}]+/u, '');
  }
  nav.prepend(drawIcon('friends'));
  nav.dataset.iconKey = 'friends:false';
  nav.dataset.iconReady = '1';
}

function refresh() {
  for (const [selector, name, label] of RULES) replace(document.querySelector(selector), name, label);
  document.querySelectorAll('.velmo-dm-add').forEach((node) => replace(node, 'plus', 'Start a direct message'));
  const toggle = document.getElementById('detailsToggle');
  if (toggle && !toggle.querySelector(ICON_SELECTOR)) replace(toggle, 'details', null, false);
  document.querySelectorAll('.velmo-home .home-action').forEach((card, index) => {
    replace(card.querySelector('.home-action-icon'), CARD_ICONS[index]);
    replace(card.querySelector('.home-action-arrow'), 'arrow');
  });
  document.querySelectorAll('#channelList .symbol').forEach((symbol) => replace(symbol, 'hash'));
  document.querySelectorAll('.velmo-home .home-row-arrow').forEach((arrow) => replace(arrow, 'arrow'));
  friendsNav();
  rewriteOnce(document.querySelector('.shell-nav-home'), 'home', 'Home');
  rewriteOnce(document.querySelector('.shell-nav-new'), 'plus', 'New group');
  rewriteOnce(document.querySelector('.velmo-voice-heading'), 'speaker', 'Voice channels');
  document.querySelectorAll('.velmo-voice-room .velmo-room-icon').forEach((slot) => {
    if (!slot.querySelector(ICON_SELECTOR)) replace(slot, 'speaker');
  });
}

let requested = false;
function request() {
  if (requested) return;
  requested = true;
  requestAnimationFrame(() => {
    requested = false;
    refresh();
  });
}

// Call surfaces draw their own icons, and they change often while a call
// runs (speaking marks, re-renders): their changes need no pass here.
const outsideCalls = (record) => !record.target.closest?.('.velmo-call-surface');

refresh();
const app = document.getElementById('appView');
if (app) {
  new MutationObserver((records) => { if (records.some(outsideCalls)) request(); })
    .observe(app, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
}
