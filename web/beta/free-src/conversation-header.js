// The open conversation's header: crumbs, heading with its small picture,
// topic line, composer state, the group settings button and the core's
// details card (while the page still has it).
import { canSendIn } from './conversation-rules.js';
import { $, el, setUserText, userText, withUserText } from './dom.js';
import { drafts } from './drafts.js';
import { bindIdentity, callModule } from './hooks.js';
import { photoElement } from './media.js';
import { roomKey } from './navigation-rules.js';
import { state } from './state.js';

function setText(selector, text) {
  const node = $(selector);
  if (node) setUserText(node, text);
}

// A channel's title is page text ("# ") around its name; a group's is its name.
function roomTitle(room) {
  return room.type === 'channel' ? withUserText`# ${room.name}` : userText('span', null, room.name);
}

function setTitle(selector, room, fallback) {
  const node = $(selector);
  if (node) node.replaceChildren(room ? roomTitle(room) : fallback);
}

function headingPicture(room) {
  if (room.is_direct) {
    const picture = photoElement('user', room.other_user_id, 'avatar', room.other_avatar_rev, room.name);
    bindIdentity(picture, { id: room.other_user_id, avatar_rev: room.other_avatar_rev }, 'avatar');
    return picture;
  }
  return photoElement('group', room.id, 'avatar', room.avatar_rev, room.name);
}

function renderDetailsCard(room, core) {
  // The details drawer replaces the aside's content at its first draw.
  const card = $('#conversationDetails');
  if (!card) return;
  const box = el('div', 'detail-call');
  box.append(userText('strong', null, room ? room.name : 'Welcome to Velmo'));
  const about = room
    ? room.topic || 'Private to conversation members.'
    : 'Create a workspace or private group chat, then invite another Velmo account.';
  box.append(userText('p', null, about));
  if (room && !room.is_direct) {
    const isGroup = room.type === 'group';
    const button = el('button', 'button', isGroup ? 'Group settings' : 'Invite to workspace');
    button.type = 'button';
    button.addEventListener('click', () => (isGroup ? core.groupDialog() : core.inviteDialog()));
    box.append(button);
  }
  card.replaceChildren(box);
}

// While a voice room's view covers the conversation, the crumb names that
// room: the call engine writes it, and the header leaves it alone.
const VOICE_VIEW = 'velmo-voice-view-active';
const voiceViewShown = () => Boolean($('#appView')?.classList.contains(VOICE_VIEW));

function renderCrumb() {
  if (!voiceViewShown()) setTitle('#crumbChannel', state.room, 'Home');
}

// Once the view closes, the crumb names the conversation again, whichever
// way it closed.
export function followVoiceView() {
  const view = $('#appView');
  if (!view) return;
  let shown = voiceViewShown();
  new MutationObserver(() => {
    const was = shown;
    shown = voiceViewShown();
    if (was && !shown) renderCrumb();
  }).observe(view, { attributes: true, attributeFilter: ['class'] });
}

export function renderHeader(core) {
  const { space, room } = state;
  setText('#crumbSpace', space ? space.name : 'Conversations');
  renderCrumb();
  setTitle('#threadHeading', room, 'Welcome to Velmo');
  if (room?.type === 'group') $('#threadHeading')?.prepend(headingPicture(room));
  setText('#threadSummary', room ? room.topic || 'A place for conversations.' : 'Choose a channel or group to begin.');

  const open = canSendIn(room);
  const field = $('#messageBody');
  if (field) {
    field.disabled = !open;
    field.placeholder = room ? `Message ${room.name}…` : 'Choose a conversation';
    const draft = drafts.follow(roomKey(room), field.value);
    if (draft !== null) field.value = draft;
  }
  const send = $('#sendBtn');
  if (send) send.disabled = !open;
  $('#editGroupBtn')?.classList.toggle('hidden', !(room?.type === 'group' && !room.is_direct));

  renderDetailsCard(room, core);
  callModule('VelmoDirectCalls', 'onRoomChange');
}
