// The open conversation: loading its messages (forced after the user's own
// step, in the background for the sync and the live layer), the access-loss
// path, and drawing the conversation area through the chat tools or the
// core's plain feed.
import { renderHeader } from './conversation-header.js';
import { $ } from './dom.js';
import { feedFingerprint } from './feed-fingerprint.js';
import { callModule, hasModule } from './hooks.js';
import { photoElement } from './media.js';
import { isRoom, listOf } from './navigation-rules.js';
import { drawPlainFeed } from './plain-feed.js';
import { state } from './state.js';

export const ACCESS_LOST = 'Conversation access changed. Reopen the server to refresh its channels.';
// A reader within this distance of the end follows new messages.
const FOLLOW_PX = 100;

const nearEnd = (holder) => holder.scrollHeight - holder.scrollTop - holder.clientHeight <= FOLLOW_PX;

export function createConversation(core) {
  let lastFingerprint = '';

  function forgetFeed() {
    state.feed = [];
    lastFingerprint = '';
  }

  function renderFeed() {
    callModule('VelmoShell', 'sync');
    if (!state.room && hasModule('VelmoShell', 'home')) {
      window.VelmoShell.home();
      return;
    }
    const holder = $('#messages');
    if (!holder) return;
    const bottom = nearEnd(holder);
    if (hasModule('VelmoFeatures', 'renderFeed')) {
      window.VelmoFeatures.renderFeed({
        feed: state.feed,
        room: state.room,
        me: state.me,
        holder,
        bottom,
        photoElement,
        showMemberProfile: core.showMemberProfile,
        editMessage: core.editMessage,
        deleteMessage: core.deleteMessage,
        loadMessages: core.loadMessages,
        request: core.request,
        toast: core.toast,
      });
      return;
    }
    drawPlainFeed(holder, { feed: state.feed, room: state.room, me: state.me, bottom }, core);
  }

  function render() {
    core.renderNav();
    renderHeader(core);
    renderFeed();
  }

  // The server stays selected; its channel list is emptied because it may no
  // longer be what this user can see.
  function loseAccess() {
    state.feed = [];
    state.room = null;
    state.channels = [];
    render();
    callModule('VelmoLive', 'onTextRoom', null);
    callModule('VelmoVoice', 'onSpace', null);
    core.toast(ACCESS_LOST);
  }

  async function loadMessages(force) {
    const room = state.room;
    if (!room || !state.me) return;
    const { type, id } = room;
    let answer;
    try {
      answer = await core.request(`/v1/messages?type=${encodeURIComponent(type)}&id=${encodeURIComponent(id)}`);
    } catch (error) {
      if ((error.status === 403 || error.status === 404) && isRoom(state.room, type, id)) {
        loseAccess();
        error.accessLost = true;
      }
      throw error;
    }
    // The user opened another conversation (or none) while this one loaded.
    if (!isRoom(state.room, type, id)) return;
    const messages = listOf(answer.messages);
    const fingerprint = feedFingerprint(messages);
    if (!force && fingerprint === lastFingerprint) return;
    lastFingerprint = fingerprint;
    state.feed = messages;
    callModule('VelmoFeatures', 'onMessages', messages, { room: state.room, force: Boolean(force) });
    renderFeed();
  }

  return {
    forgetFeed,
    loadMessages,
    refreshMessages: () => loadMessages(true),
    renderHeader: () => renderHeader(core),
    renderFeed,
    render,
  };
}
