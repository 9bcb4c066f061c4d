// Navigation reload and the sidebar's identity row. This holds the part the
// session start-up and the sync need: the server and group lists, the state
// that follows them, the identity row and the navigation hooks.
import { $, el } from './dom.js';
import { callModule } from './hooks.js';
import { showMedia } from './media.js';
import { state } from './state.js';
import { initials } from './text.js';

function bindIdentity(node, person, role) {
  callModule('VelmoIdentity', 'bind', node, person, role);
}

function paintAvatar(node, me) {
  node.textContent = initials(me?.display_name);
  if (!me) return;
  showMedia(node, 'user', me.id, 'avatar', me.avatar_rev);
  bindIdentity(node, me, 'avatar');
}

export function renderIdentity() {
  const me = state.me;
  const name = $('#myName');
  if (name) {
    name.textContent = me?.display_name || 'Member';
    if (me) bindIdentity(name, me, 'name');
  }
  const handle = $('#myHandle');
  if (handle) handle.textContent = `@${me?.handle ?? ''}`;
  const accountButton = $('#accountBtn');
  if (accountButton) paintAvatar(accountButton, me);
  const sidebarAvatar = $('#mySidebarAvatar');
  if (sidebarAvatar) {
    paintAvatar(sidebarAvatar, me);
    // The presence dot stays when the picture replaces the initials.
    sidebarAvatar.append(el('span', 'statusdot'));
  }
  const footer = $('#accountFooter');
  if (footer && me) bindIdentity(footer, me, 'card');
}

function renderNav() {
  renderIdentity();
  $('#homeNav')?.classList.toggle('active', !state.space);
  $('#emptyNav')?.classList.toggle('hidden', state.spaces.length > 0 || state.groups.length > 0);
}

export function createNavigation(request) {
  return async function refreshNavigation(initial = false) {
    const [spaceAnswer, groupAnswer] = await Promise.all([request('/v1/spaces'), request('/v1/groups')]);
    state.spaces = Array.isArray(spaceAnswer.spaces) ? spaceAnswer.spaces : [];
    state.groups = Array.isArray(groupAnswer.groups) ? groupAnswer.groups : [];

    if (state.room?.type === 'group') {
      const group = state.groups.find((entry) => entry.id === state.room.id);
      if (group) state.room = { ...group, type: 'group' };
      else {
        state.room = null;
        state.feed = [];
      }
    }
    if (state.space) {
      const space = state.spaces.find((entry) => entry.id === state.space.id);
      if (space) state.space = space;
      else {
        state.space = null;
        state.room = null;
        state.channels = [];
      }
    }
    if (initial) {
      state.space = null;
      state.room = null;
      state.channels = [];
    }

    renderNav();
    callModule('VelmoLive', 'onNavigation');
    callModule('VelmoShell', 'sync');
    callModule('VelmoFriends', 'onNavigation');

    const invite = initial ? new URLSearchParams(window.location.search).get('invite') : null;
    if (invite) callModule('VelmoServers', 'join', null, invite);
  };
}
