// The first-run card: greets each account once per device with three first
// steps. "Got it" is kept on the device; "Maybe later" for this browser
// session. The card loads before the modules its options open, so it looks
// them up when clicked. Publishes window.VelmoWelcome.
import { el } from '../free-src/dom.js';

const KEY_PREFIX = 'velmo-welcome-v1:';
let lastUser = null;
let card = null;

const appView = () => document.getElementById('appView');

function read(storage, key) {
  try {
    return window[storage].getItem(key);
  } catch {
    return null;
  }
}

function write(storage, key, value) {
  try {
    window[storage].setItem(key, value);
  } catch {
    // Storage refused: the card simply comes back later.
  }
}

function removeCard() {
  card?.remove();
  card = null;
}

function button(className, action, ...content) {
  const node = el('button', className);
  node.type = 'button';
  node.append(...content);
  node.addEventListener('click', action);
  return node;
}

const OPTIONS = [
  ['Add a friend', 'Start a private conversation', () => {
    if (typeof window.VelmoFriends?.openFriends === 'function') window.VelmoFriends.openFriends('all');
    else document.getElementById('searchMembers')?.click();
  }],
  ['Create a server', 'Make a place for your people', () => document.getElementById('addSpace')?.click()],
  ['Personalize your profile', 'Choose an avatar, banner and nameplate', () => window.VelmoProfileStudio?.open?.()],
];

function buildCard(key) {
  const later = () => {
    write('sessionStorage', key, 'later');
    removeCard();
  };
  const node = el('aside', 'velmo-welcome');
  node.setAttribute('aria-label', 'Getting started in Velmo');
  const top = el('div', 'velmo-welcome-top');
  const close = button('velmo-welcome-close', later, '×');
  close.setAttribute('aria-label', 'Dismiss welcome guide');
  top.append(el('span', 'velmo-welcome-kicker', 'GETTING STARTED'), close);
  const options = el('div', 'velmo-welcome-options');
  options.append(
    ...OPTIONS.map(([title, line, action]) =>
      button('velmo-welcome-option', () => {
        later();
        action();
      }, el('strong', null, title), el('span', null, line)),
    ),
  );
  const footer = el('div', 'velmo-welcome-footer');
  footer.append(
    button('button velmo-welcome-later', later, 'Maybe later'),
    button('button primary velmo-welcome-done', () => {
      write('localStorage', key, 'done');
      removeCard();
    }, 'Got it'),
  );
  node.append(top, el('h2', null, 'Welcome to Velmo'), el('p', null, 'Your space to chat, call, and game. Start with one of these.'), options, footer);
  return node;
}

function show() {
  const app = appView();
  const me = window.VelmoConnected?.getState().me;
  if (!app || app.classList.contains('hidden') || !me) return;
  const key = KEY_PREFIX + me.id;
  if (lastUser === me.id || read('localStorage', key) === 'done' || read('sessionStorage', key) === 'later') return;
  lastUser = me.id;
  removeCard();
  card = buildCard(key);
  document.body.append(card);
}

// The card never stays over the sign-in view.
function follow() {
  if (appView()?.classList.contains('hidden')) removeCard();
  else show();
}

window.VelmoWelcome = { show };
const app = appView();
if (app) new MutationObserver(follow).observe(app, { attributes: true, attributeFilter: ['class'] });
follow();
