// The quick direct-message picker under the sidebar's + button, the filter
// bar of the All friends tab, and the sign-out reset of both.
// Publishes window.VelmoFriendsExperience.
import { $, el, userText } from '../free-src/dom.js';
import { api, avatarSpan, bindIdentity, button, openDirectWith } from './shared.js';
import { friendPresence, pickerPlacement, presenceOf, searchText } from './rules.js';

const state = { picker: null, filterText: '', onlineOnly: false, opening: false };

const friendsModule = () => window.VelmoFriends;
const friendList = () => friendsModule()?.getData().friends ?? [];

function closeDm() {
  state.picker?.remove();
  state.picker = null;
  $('#velmoNewDm')?.setAttribute('aria-expanded', 'false');
}

async function openDm(person) {
  if (state.opening) return;
  state.opening = true;
  await openDirectWith(person.handle, {
    missing: 'The conversation could not be loaded. Please try again.',
    fallback: 'Could not open direct message',
    leave: closeDm,
  });
  state.opening = false;
}

function personButton(person) {
  const item = button('velmo-picker-person', null, () => openDm(person));
  item.setAttribute('aria-label', `Message ${person.display_name ?? ''}`);
  const avatar = avatarSpan('velmo-direct-avatar', person.id, person.avatar_rev, person.display_name);
  bindIdentity(avatar, person, 'avatar');
  const identity = el('span', 'velmo-picker-identity');
  const name = userText('strong', null, person.display_name ?? '');
  bindIdentity(name, person.id, 'name');
  identity.append(name, userText('small', null, `@${person.handle ?? ''}`));
  item.append(avatar, identity, el('span', 'velmo-picker-arrow', '↗'));
  return item;
}

function listPeople(panel) {
  const input = panel.querySelector('.velmo-picker-input');
  const results = panel.querySelector('.velmo-picker-results');
  const text = input.value.trim().toLowerCase();
  const friends = friendList();
  const matches = friends.filter((person) => searchText(person).includes(text));
  if (matches.length) {
    results.replaceChildren(...matches.map(personButton));
    return;
  }
  results.replaceChildren(el('p', 'velmo-picker-empty', friends.length ? 'No matching friends.' : 'Add someone as a friend to start a private DM.'));
  if (!friends.length) {
    results.append(button('velmo-picker-add', '+ Add a friend', () => {
      closeDm();
      friendsModule().openFriends('add');
    }));
  }
}

function startDm() {
  if (state.picker) {
    closeDm();
    return true;
  }
  friendsModule()?.closeAccountMenu?.();
  const trigger = $('#velmoNewDm');
  if (!trigger) return false;

  const panel = el('div', 'velmo-dm-picker');
  panel.id = 'velmoDmPicker';
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'Start a direct message');
  const head = el('div', 'velmo-picker-head');
  head.append(el('span', null, 'New direct message'), button('velmo-picker-close', '✕', closeDm));
  const input = el('input', 'velmo-picker-input');
  Object.assign(input, { type: 'search', autocomplete: 'off', placeholder: 'Search your friends' });
  input.setAttribute('aria-label', 'Search friends to message');
  input.addEventListener('input', () => listPeople(panel));
  panel.append(head, input, el('div', 'velmo-picker-results'));

  document.body.append(panel);
  const place = pickerPlacement(trigger.getBoundingClientRect(), window.innerWidth, window.innerHeight);
  Object.assign(panel.style, { width: `${place.width}px`, left: `${place.left}px`, top: `${place.top}px`, maxHeight: `${place.maxHeight}px` });
  state.picker = panel;
  trigger.setAttribute('aria-expanded', 'true');
  listPeople(panel);
  input.focus();
  Promise.resolve(friendsModule()?.refresh(true)).then(() => {
    if (state.picker === panel) listPeople(panel);
  });
  return true;
}

// The filter bar of the All friends tab.
function applyFilter(page, bar, rows) {
  const text = state.filterText.trim().toLowerCase();
  let visible = 0;
  for (const { row, text: rowText, presence } of rows) {
    const hidden = !rowText.includes(text) || (state.onlineOnly && presence !== 'available');
    row.hidden = hidden;
    if (!hidden) visible += 1;
  }
  const empty = page.querySelector('.velmo-filter-empty');
  if (empty) empty.hidden = !(visible === 0 && friendList().length > 0);
  const toggle = bar.querySelector('.velmo-online-filter');
  toggle.classList.toggle('active', state.onlineOnly);
  toggle.setAttribute('aria-pressed', String(state.onlineOnly));
}

function presenceLine(presence) {
  const line = el('span', 'velmo-friend-presence');
  const dot = el('span', 'velmo-presence-dot');
  dot.dataset.presence = presence;
  line.append(dot, el('span', null, presenceOf(presence).filterLabel));
  return line;
}

function onFriendsRendered() {
  const page = document.querySelector('.velmo-friends-page');
  const activeTab = page?.querySelector('.velmo-friends-tab.active');
  if (!page || !activeTab?.textContent.includes('All friends') || page.querySelector('.velmo-friends-discovery')) return;
  const results = page.querySelector('.velmo-friend-results');
  if (!results) return;

  const bar = el('div', 'velmo-friends-discovery');
  const input = el('input', 'velmo-discovery-input');
  Object.assign(input, { type: 'search', autocomplete: 'off', placeholder: 'Search by display name or username', value: state.filterText });
  input.setAttribute('aria-label', 'Filter friends');
  const toggle = button('velmo-online-filter', 'Set to online');
  toggle.title = 'Show members who selected Online in their profile';
  bar.append(input, toggle);
  page.querySelector('.velmo-friends-list-heading')?.before(bar);
  const empty = el('p', 'velmo-filter-empty', 'No friends match this filter.');
  results.append(empty);

  const byHandle = new Map(friendList().map((person) => [String(person.handle ?? ''), person]));
  const rows = [];
  for (const row of results.querySelectorAll('.velmo-friend-row')) {
    const block = row.querySelector('.velmo-friend-name');
    const shown = (block?.querySelector('small')?.textContent ?? '').trim().replace(/^@/, '');
    const person = byHandle.get(shown);
    if (!person) continue;
    const presence = friendPresence(person.presence);
    block.append(presenceLine(presence));
    rows.push({ row, text: searchText(person), presence });
  }

  input.addEventListener('input', () => {
    state.filterText = input.value;
    applyFilter(page, bar, rows);
  });
  toggle.addEventListener('click', () => {
    state.onlineOnly = !state.onlineOnly;
    applyFilter(page, bar, rows);
  });
  applyFilter(page, bar, rows);
}

document.addEventListener('pointerdown', (event) => {
  if (!state.picker) return;
  if (state.picker.contains(event.target) || $('#velmoNewDm')?.contains(event.target)) return;
  closeDm();
});
// Escape also reaches the core's own handling on the window; this listener,
// added after the core's, runs after it, so the focus it gives back stays.
// The press is claimed: the side column below the picker keeps it
// (free-src/escape.js).
window.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || !state.picker) return;
  closeDm();
  event.preventDefault();
  $('#velmoNewDm')?.focus();
});

window.VelmoFriendsExperience = { startDm, onFriendsRendered, closeDm };

// Sign-out also forgets the picker and the filter; the wrapped member keeps
// its receiver, arguments and result.
const friends = window.VelmoFriends;
if (friends && typeof friends.onLogout === 'function') {
  const signOut = friends.onLogout;
  friends.onLogout = function onLogout(...args) {
    closeDm();
    state.filterText = '';
    state.onlineOnly = false;
    return signOut.apply(this, args);
  };
}
