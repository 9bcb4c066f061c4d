// Friends: the friends data and its refresh, the sidebar's Friends entry and
// direct-message list, the Friends screen, the member profile's friend
// buttons, opening direct conversations and the account pop-over.
// Publishes window.VelmoFriends.
import { $, el } from '../free-src/dom.js';
import { avatarSpan, api, bindIdentity, button, messageOf, nameBlock, openDirectWith, signedIn } from './shared.js';
import { friendPaths, shouldLoad } from './rules.js';
import { TABS, emptyLists, friendsState as st } from './friends-state.js';
import { drawFriendsScreen, forgetAddForm } from './friends-screen.js';
import { bindPopoverDismissal, buildAccountControls, closeAccountMenu, toggleAccountMenu, updateVoice } from './account-popover.js';

const TICK_MS = 20000;

const listOf = (value) => (Array.isArray(value) ? value : []);

function inform(error) {
  api().toast(messageOf(error, 'Something went wrong'));
}

async function refresh(force = false) {
  if (!shouldLoad({ signedIn: signedIn(), inFlight: st.inFlight, force, lastLoad: st.lastLoad, now: Date.now() })) return;
  const session = st.session;
  st.inFlight = true;
  try {
    const answer = await api().request('/v1/friends');
    if (session !== st.session) return;
    st.data = { friends: listOf(answer.friends), incoming: listOf(answer.incoming), outgoing: listOf(answer.outgoing) };
    st.lastLoad = Date.now();
    sync();
    if (st.screen) renderFriendsView();
  } catch (error) {
    console.warn('Friend sync', error);
  } finally {
    if (session === st.session) st.inFlight = false;
  }
}

function directItem(group, room) {
  const item = button('velmo-direct-item', null, () => openExisting(group));
  item.classList.toggle('active', Boolean(room) && room.id === group.id);
  const label = `Open private message with ${group.name ?? ''}`;
  item.title = label;
  item.setAttribute('aria-label', label);
  const avatar = avatarSpan('velmo-direct-avatar', group.other_user_id, group.other_avatar_rev, group.name);
  bindIdentity(avatar, { id: group.other_user_id, avatar_rev: group.other_avatar_rev }, 'avatar');
  item.append(avatar, nameBlock('velmo-direct-label', { id: group.other_user_id, display_name: group.name, handle: group.other_handle }));
  return item;
}

function sync() {
  const list = $('#velmoDirectList');
  if (!list) return;
  const { groups, room } = api().getState();
  const directs = listOf(groups).filter((group) => group.is_direct);
  list.replaceChildren(...(directs.length ? directs.map((group) => directItem(group, room)) : [el('p', 'velmo-nav-empty', 'No direct messages yet')]));
  const badge = $('#velmoFriendsBadge');
  if (badge) {
    const count = st.data.incoming.length;
    badge.textContent = String(count);
    badge.hidden = count === 0;
  }
}

async function openExisting(group) {
  st.screen = false;
  try {
    await api().openDirectRoom(group);
  } catch (error) {
    inform(error);
  }
  sync();
}

const message = (person) =>
  openDirectWith(person.handle, { missing: 'Conversation did not appear. Try again.', fallback: 'Something went wrong', open: openExisting });

async function friendAction(path, method, body, success) {
  try {
    await api().request(path, method, body);
  } catch (error) {
    inform(error);
    return;
  }
  api().toast(success);
  st.lastLoad = 0;
  await refresh(true);
}

function closeFriendsView() {
  st.screen = false;
  forgetAddForm();
  $('#messages')?.classList.remove('velmo-friends-screen');
}

// Sign-out also empties a Friends screen that was shown, so none of its rows
// outlive the account.
function leaveFriendsView() {
  if (st.screen) $('#messages')?.replaceChildren();
  closeFriendsView();
}

function renderFriendsView() {
  drawFriendsScreen(screenActions);
}

function openFriends(next = 'all') {
  st.tab = TABS.includes(next) ? next : 'all';
  closeAccountMenu();
  window.VelmoFriendsExperience?.closeDm?.();
  api().goHome();
  st.screen = true;
  renderFriendsView();
  sync();
}

const screenActions = {
  refresh,
  message,
  friendAction,
  showTab(tab) {
    st.tab = tab;
    renderFriendsView();
  },
};

function memberActions(person) {
  const card = $('#memberProfileCard');
  const me = api().getState().me;
  if (!person || !card || !me || person.id === me.id) return;
  card.querySelector('.velmo-member-actions')?.remove();
  const row = el('div', 'velmo-member-actions');
  const redraw = () => {
    if (row.isConnected) memberActions(person);
  };
  const { friends, incoming, outgoing } = st.data;
  const incomingRequest = incoming.find((entry) => entry.id === person.id);
  if (friends.some((entry) => entry.id === person.id)) {
    row.append(button('velmo-friend-message', 'Message', () => message(person)));
  } else if (incomingRequest) {
    row.append(button('velmo-friend-message', 'Accept request', async () => {
      await friendAction(friendPaths.accept(incomingRequest.request_id), 'PATCH', { action: 'accept' }, 'You are now friends');
      redraw();
    }));
  } else if (outgoing.some((entry) => entry.id === person.id)) {
    row.append(el('span', 'velmo-friend-pending', 'Friend request sent'));
  } else {
    row.append(button('velmo-friend-message', '+ Add friend', async () => {
      await friendAction('/v1/friends/requests', 'POST', { handle: person.handle }, 'Friend request sent');
      redraw();
    }));
  }
  card.append(row);
}

function newDirectMessage() {
  const experience = window.VelmoFriendsExperience;
  const opened = experience && typeof experience.startDm === 'function' ? experience.startDm() : false;
  if (opened === false) openFriends('all');
}

function navInit() {
  if ($('#velmoFriendsNav')) return;
  const caption = $('#groupList')?.previousElementSibling;
  if (!caption) return;
  const block = el('div', 'velmo-friends-nav');
  const entry = button('velmo-friends-nav-button', null, () => openFriends('all'));
  entry.id = 'velmoFriendsNav';
  const badge = el('span', 'velmo-friends-count', '0');
  badge.id = 'velmoFriendsBadge';
  badge.hidden = true;
  entry.append(el('span', 'velmo-friends-nav-icon', '♧'), el('span', null, 'Friends'), badge);

  const dmCaption = el('div', 'velmo-dm-caption');
  const add = button('velmo-dm-add', '+', newDirectMessage);
  add.id = 'velmoNewDm';
  add.title = 'Start a direct message';
  add.setAttribute('aria-label', 'Start a direct message');
  add.setAttribute('aria-expanded', 'false');
  dmCaption.append(el('span', null, 'Direct messages'), add);

  const list = el('div', 'velmo-direct-list');
  list.id = 'velmoDirectList';
  block.append(entry, dmCaption, list);
  caption.before(block);

  const accountButton = $('#accountBtn');
  if (accountButton) accountButton.title = 'Account menu';
  buildAccountControls();
  sync();
}

function onLogout() {
  closeAccountMenu();
  leaveFriendsView();
  st.data = emptyLists();
  st.lastLoad = 0;
  st.session += 1;
  st.inFlight = false;
  sync();
}

const friendsModule = {
  onLogin: () => refresh(true),
  onLogout,
  onNavigation() {
    if (Date.now() - st.lastLoad > TICK_MS) refresh();
    else sync();
  },
  closeFriendsView,
  isFriendsView: () => st.screen,
  renderFriendsView,
  openFriends,
  memberActions,
  refresh,
  getData: () => st.data,
  sync,
  navInit,
  toggleAccountMenu(trigger) {
    toggleAccountMenu(trigger, friendsModule);
  },
  closeAccountMenu,
  updateVoice,
};
window.VelmoFriends = friendsModule;

// A session the core ends on a 401 runs no logout hook, yet the next account
// (perhaps another person) must meet nothing of this one: every end of a
// session runs the sign-out reset, through the published member, so the
// quick picker's wrapper closes and clears the picker too.
document.addEventListener('velmo:session', (event) => {
  if (event.detail?.signedIn === false) friendsModule.onLogout();
});

navInit();
bindPopoverDismissal();
if (signedIn()) friendsModule.onLogin();
setInterval(() => {
  if (!signedIn() || document.visibilityState === 'hidden') return;
  refresh();
  updateVoice();
}, TICK_MS);
