// Moving between Home, a server and a conversation, and the navigation
// reload. Other modules move the user only through the core object's
// chooseSpace, goHome, openDirectRoom and refreshNavigation; after every
// reload the modules that follow the open conversation hear of it, in order.
import { $ } from './dom.js';
import { callModule } from './hooks.js';
import { listOf, roomRecord } from './navigation-rules.js';
import { renderNav } from './navigation-view.js';
import { state } from './state.js';
import { pathId } from './request.js';

const closeSidebarDrawer = () => $('#liveSidebar')?.classList.remove('open');

// A page opened from an invite link offers the join, filled in, to whoever
// is signed in (a sign-up whose start-up failed has nobody to join); nothing
// is sent until the person confirms. The parameter stays in the address, so a
// later sign-in in this page offers it again.
export function offerInvite() {
  const invite = new URLSearchParams(window.location.search).get('invite');
  if (invite && state.me) callModule('VelmoServers', 'join', null, invite);
}

export function createNavigation(core) {
  // Every move counts up, so an answer for an earlier move can be recognised.
  let moves = 0;

  // A failure the access-loss path has already told the user about is not
  // toasted again over its message.
  const reportFailure = (error) => {
    if (!error?.accessLost) core.toast(error?.message || 'Request failed');
  };

  async function refreshNavigation(initial = false) {
    const [spaceAnswer, groupAnswer] = await Promise.all([core.request('/v1/spaces'), core.request('/v1/groups')]);
    state.spaces = listOf(spaceAnswer.spaces);
    state.groups = listOf(groupAnswer.groups);

    if (state.room?.type === 'group') {
      // A renamed group, a new picture or a changed right shows at once.
      const group = state.groups.find((entry) => entry.id === state.room.id);
      if (group) state.room = roomRecord(group, 'group');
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

    renderNav(core);
    core.renderHeader();
    callModule('VelmoLive', 'onNavigation');
    callModule('VelmoShell', 'sync');
    callModule('VelmoFriends', 'onNavigation');

    if (initial) offerInvite();
  }

  async function selectRoom(room) {
    callModule('VelmoVoice', 'closeView');
    callModule('VelmoFriends', 'closeFriendsView');
    moves += 1;
    state.room = room;
    core.forgetFeed();
    closeSidebarDrawer();
    core.render();
    callModule('VelmoLive', 'onTextRoom', room);
    await core.loadMessages(true);
  }

  async function selectSpace(spaceId) {
    callModule('VelmoFriends', 'closeFriendsView');
    const space = state.spaces.find((entry) => entry.id === spaceId);
    if (!space) return;
    const move = (moves += 1);
    state.space = space;
    state.room = null;
    core.forgetFeed();
    closeSidebarDrawer();

    // A channel list that answers after the user moved on belongs to a server
    // no longer shown: applied, it would list another server's channels in
    // the sidebar and a message could go to the wrong server.
    const stillWanted = () => move === moves && state.space?.id === spaceId;
    let answer;
    try {
      answer = await core.request(`/v1/spaces/${pathId(spaceId)}/channels`);
    } catch (error) {
      if (stillWanted()) reportFailure(error);
      return;
    }
    if (!stillWanted()) return;
    state.channels = listOf(answer.channels);
    renderNav(core);
    core.renderHeader();
    callModule('VelmoLive', 'onSpace', space);
    callModule('VelmoVoice', 'onSpace', space);

    try {
      if (state.channels.length > 0) await selectRoom(roomRecord(state.channels[0], 'channel'));
      else core.renderFeed();
    } catch (error) {
      reportFailure(error);
    }
  }

  function selectHome() {
    callModule('VelmoVoice', 'closeView');
    callModule('VelmoFriends', 'closeFriendsView');
    moves += 1;
    state.space = null;
    state.room = null;
    state.channels = [];
    core.forgetFeed();
    core.render();
    closeSidebarDrawer();
    callModule('VelmoLive', 'onTextRoom', null);
    callModule('VelmoLive', 'onSpace', null);
    callModule('VelmoVoice', 'onSpace', null);
  }

  // A group or direct conversation is open only with no server selected.
  function openDirectRoom(group) {
    state.space = null;
    state.channels = [];
    return selectRoom(roomRecord(group, 'group'));
  }

  return {
    refreshNavigation,
    renderNav: () => renderNav(core),
    chooseSpace: selectSpace,
    goHome: selectHome,
    selectRoom,
    openDirectRoom,
    // The sidebar's entries: a failed open is told as a toast.
    openChannel: (channel) => selectRoom(roomRecord(channel, 'channel')).catch(reportFailure),
    openGroup: (group) => openDirectRoom(group).catch(reportFailure),
    reportFailure,
  };
}
