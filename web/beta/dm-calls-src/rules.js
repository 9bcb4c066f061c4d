// Direct calls without a page: which call counts, whose it is, what the panel
// shows for a call and the engine's state, and which frames are ours.
import { pathId } from '../free-src/request.js';

export const CALL_TICK_MS = 2500;
export const RECONNECT_MS = 3000;
export const TICKET_RETRY_MS = 5000;

export const TEXT = {
  busy: 'Finish your current call first',
  groupMissing: 'DM not found. Reopen the conversation.',
  failed: 'Unable to complete call',
  declined: 'Call declined',
  ended: 'Call ended',
  noticeTitle: 'Incoming Velmo call',
  someone: 'A friend',
  unnamed: 'Private conversation',
};

const LIVE_STATUSES = new Set(['ringing', 'accepted']);
const TERMINAL_STATUSES = new Set(['declined', 'ended', 'missed']);

export const isTerminal = (call) => Boolean(call) && TERMINAL_STATUSES.has(call.status);

// Ringing or accepted, and not yet past its `expires_at` (Unix seconds).
export function isLive(call, nowMs) {
  return Boolean(call) && LIVE_STATUSES.has(call.status) && typeof call.expires_at === 'number' && call.expires_at * 1000 > nowMs;
}

export const isOutgoing = (call, meId) => Boolean(meId) && call.caller_id === meId;

export function otherName(call, meId) {
  const name = isOutgoing(call, meId) ? call.callee_name : call.caller_name;
  return typeof name === 'string' && name !== '' ? name : TEXT.unnamed;
}

// The call id is the backend's text; it goes into the path as one segment.
export const callPath = (id) => `/v1/direct-calls/${pathId(String(id))}`;

// The `dm-call` frame's record, when the signed-in user is one of its two
// parties; null for any other frame.
export function callOfFrame(frame, meId) {
  if (!frame || frame.type !== 'dm-call' || !meId) return null;
  const { call } = frame;
  if (!call || typeof call !== 'object') return null;
  return call.caller_id === meId || call.callee_id === meId ? call : null;
}

// From the backend's list: the held call while it is still live there,
// otherwise the first live one.
export function pickListed(calls, currentId, nowMs) {
  const live = (Array.isArray(calls) ? calls : []).filter((call) => call && typeof call === 'object' && isLive(call, nowMs));
  return live.find((call) => currentId != null && call.id === currentId) ?? live[0] ?? null;
}

export const errorText = (error) => (error && typeof error.message === 'string' && error.message) || TEXT.failed;

// The backend's answers to ending a call that is already over.
export const isSettledEnd = (error) => /already ended|no longer/i.test(String(error?.message ?? ''));

export function noticeOf(call) {
  return {
    title: TEXT.noticeTitle,
    body: `${call.caller_name || TEXT.someone} is calling`,
    tag: `velmo-call-${call.id}`,
  };
}

export const EMPTY_STATUS = Object.freeze({
  room: null, connected: false, reconnecting: false, muted: false, deafened: false, camera: false, sharing: false, peers: [],
});

// The engine's status as far as the panel reads it; a missing or odd engine is an empty status.
export function readStatus(status) {
  if (!status || typeof status !== 'object') return EMPTY_STATUS;
  return {
    room: status.room ?? null,
    connected: Boolean(status.connected),
    reconnecting: Boolean(status.reconnecting),
    muted: Boolean(status.muted),
    deafened: Boolean(status.deafened),
    camera: Boolean(status.camera),
    sharing: Boolean(status.sharing),
    peers: Array.isArray(status.peers) ? status.peers : [],
  };
}

// While the room's own view is open it shows an answered call; ringing is always announced.
export const shownInRoomView = (call, status, roomViewOpen) => call.status !== 'ringing' && status.room === call.group_id && roomViewOpen;

// What the panel shows, as one text: the panel is rebuilt only when it changes.
export function panelSignature(call, status, permission) {
  return JSON.stringify([
    call.id, call.status, call.mode, call.expires_at,
    status.room, status.connected, status.reconnecting, status.muted, status.deafened, status.camera, status.sharing,
    status.peers.map((peer) => peer?.connection).join(','),
    permission,
  ]);
}

const action = (id, label, kind = null) => ({ id, label, kind });
const END = action('end', 'End call', 'danger');
const JOIN = action('join', 'Join call', 'primary');

// The panel for a live call: symbol, name, status line, the actions in order
// (`restoring` puts the "Restoring your connection…" note before them) and
// whether the alerts link shows.
export function panelView(call, meId, status, permission) {
  const view = {
    symbol: call.mode === 'video' ? '▣' : '☎',
    name: otherName(call, meId),
    line: '',
    restoring: false,
    actions: [],
    alerts: permission === 'default',
  };
  const inRoom = status.room === call.group_id;
  if (call.status === 'ringing') {
    if (isOutgoing(call, meId)) Object.assign(view, { line: 'Calling…', actions: [action('cancel', 'Cancel call', 'danger')] });
    else Object.assign(view, { line: `Incoming ${call.mode} call`, actions: [action('answer', 'Answer', 'primary'), action('decline', 'Decline', 'danger')] });
  } else if (status.reconnecting) {
    Object.assign(view, { line: 'Reconnecting call…', restoring: true, actions: [END] });
  } else if (!status.connected) {
    Object.assign(view, { line: 'Call accepted · waiting to connect', actions: inRoom ? [END] : [JOIN, END] });
  } else {
    view.line = status.peers.some((peer) => peer?.connection === 'connected') ? 'In call · connected' : 'In call · connecting';
    view.actions = inRoom
      ? [
        action('mute', status.muted ? 'Unmute' : 'Mute'),
        action('deafen', status.deafened ? 'Undeafen' : 'Deafen'),
        action('camera', status.camera ? 'Camera off' : 'Camera on'),
        status.sharing ? action('stopShare', 'Stop sharing') : action('share', 'Share screen'),
        END,
      ]
      : [JOIN, END];
  }
  return view;
}
