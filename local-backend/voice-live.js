// The voice mode of the live hub: a socket is one person's seat in a call,
// either a server voice room (kind "voice") or the room of a direct call
// (kind "group"). The backend keeps each room's roster, relays WebRTC
// signalling between two peers of the same room and passes each peer's state
// (muted, sharing, camera, stream label) to the others. Media never passes
// through here.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { findUser } from './records.js';
import { voiceRoomAccess, groupAccess } from './access.js';

// The mesh is built for this many people; a full room refuses tickets.
export const ROOM_CAPACITY = 10;
const STREAM_LABEL_LIMIT = 80;
// Another tab or device took over the user's voice session.
const CLOSE_SESSION_REPLACED = 4001;
const SIGNAL_FIELDS = { 'rtc-offer': 'description', 'rtc-answer': 'description', 'rtc-ice': 'candidate' };
const STATE_TYPES = new Set(['voice-state', 'screen-state', 'camera-state']);

const topicOf = (kind, id) => `voice:${kind}:${id}`;

// At most `limit` UTF-16 units, never splitting a surrogate pair; a lone
// surrogate becomes U+FFFD as in every other text field.
export function cutLabel(value, limit = STREAM_LABEL_LIMIT) {
  if (typeof value !== 'string') return '';
  let out = '';
  for (const ch of check.wellFormed(value)) {
    if (out.length + ch.length > limit) break;
    out += ch;
  }
  return out;
}

// The answer to "may this user take part in that call?": the room's facts,
// or a 403/404 refusal (a 400 for a kind this mode does not know).
export function voiceAccess(store, kind, id, user) {
  if (kind === 'voice') {
    const rights = voiceRoomAccess(store, id, user);
    if (!rights.can('connect')) throw new HttpError(403, 'Your role cannot connect to this room');
    return { spaceId: rights.spaceId };
  }
  if (kind === 'group') {
    groupAccess(store, id, user);
    return { spaceId: null };
  }
  throw check.bad('kind must be voice or group');
}

export function createVoiceLive(hub, { store }) {
  const rooms = new Map(); // topic -> Map peerId -> peer
  const sessions = new Map(); // userId -> peer (one voice session per user)

  const peerRecord = (p) => ({
    peerId: p.peerId, userId: p.userId, name: p.name,
    streaming: p.streaming, streamLabel: p.streamLabel, streamStartedAt: p.streamStartedAt,
  });

  const others = (peer) => [...(rooms.get(peer.topic)?.values() || [])].filter((p) => p !== peer);

  // Takes a peer out of its room; afterwards nothing is relayed from or to it.
  function leave(peer) {
    const room = rooms.get(peer.topic);
    if (!room || room.get(peer.peerId) !== peer) return;
    room.delete(peer.peerId);
    if (room.size === 0) rooms.delete(peer.topic);
    if (sessions.get(peer.userId) === peer) sessions.delete(peer.userId);
    for (const p of room.values()) hub.send(p.conn, { type: 'participant-left', peerId: peer.peerId });
  }

  // The current peer of a socket, or null once it left or was replaced.
  function peerOf(conn) {
    const peer = conn.info.peer;
    return peer && rooms.get(peer.topic)?.get(peer.peerId) === peer ? peer : null;
  }

  function join(conn) {
    const user = findUser(store, 'id', conn.userId);
    if (!user) { conn.ws.close(1008, 'Unknown user'); return; }
    const older = sessions.get(user.id);
    if (older) {
      leave(older);
      hub.send(older.conn, { type: 'session-replaced' });
      older.conn.ws.close(CLOSE_SESSION_REPLACED, 'Session replaced');
    }
    const peer = {
      peerId: newId(), userId: user.id, name: user.display_name, conn, topic: conn.topic,
      joinedAt: Date.now(), streaming: false, streamLabel: '', streamStartedAt: null,
    };
    // Everything below runs in one turn of the event loop: the newcomer learns
    // of everyone through `participants`, and everyone else learns of it only
    // through `participant-joined`, so each pair has exactly one offerer.
    const present = others(peer);
    if (!rooms.has(peer.topic)) rooms.set(peer.topic, new Map());
    rooms.get(peer.topic).set(peer.peerId, peer);
    sessions.set(user.id, peer);
    conn.info.peer = peer;
    hub.send(conn, { type: 'participants', selfId: peer.peerId, participants: present.map(peerRecord) });
    for (const p of present) hub.send(p.conn, { type: 'participant-joined', peer: peerRecord(peer) });
  }

  function relay(peer, message) {
    const field = SIGNAL_FIELDS[message.type];
    if (typeof message.to !== 'string' || !(field in message)) return;
    const target = rooms.get(peer.topic)?.get(message.to);
    if (!target || target === peer) return;
    hub.send(target.conn, { type: message.type, from: peer.peerId, [field]: message[field] });
  }

  function streamMeta(peer, message) {
    const active = Boolean(message.active);
    if (active) {
      // A label change during a share keeps the share's start.
      if (!peer.streaming) peer.streamStartedAt = Date.now();
      peer.streaming = true;
      peer.streamLabel = cutLabel(message.label);
    } else {
      peer.streaming = false;
      peer.streamLabel = '';
      peer.streamStartedAt = null;
    }
    return active
      ? { type: 'stream-meta', from: peer.peerId, active, label: peer.streamLabel, startedAt: peer.streamStartedAt }
      : { type: 'stream-meta', from: peer.peerId, active };
  }

  hub.registerMode('voice', {
    authorize(user, { kind, id }) {
      const { spaceId } = voiceAccess(store, kind, id, user);
      const topic = topicOf(kind, id);
      const seated = [...(rooms.get(topic)?.values() || [])].filter((p) => p.userId !== user.id);
      if (seated.length >= ROOM_CAPACITY) throw new HttpError(403, 'This voice room is full');
      return { topic, spaceId };
    },
    open: join,
    close(conn) {
      const peer = peerOf(conn);
      if (peer) leave(peer);
    },
    frame(conn, message) {
      const peer = peerOf(conn);
      if (!peer) return;
      if (message.type in SIGNAL_FIELDS) { relay(peer, message); return; }
      let frame;
      if (STATE_TYPES.has(message.type)) frame = { type: message.type, from: peer.peerId, value: Boolean(message.value) };
      else if (message.type === 'stream-meta') frame = streamMeta(peer, message);
      else return;
      for (const p of others(peer)) hub.send(p.conn, frame);
    },
  });

  return {
    // The roster of one room, oldest first.
    participants(kind, id) {
      return [...(rooms.get(topicOf(kind, id))?.values() || [])].map((p) => ({
        id: p.userId, name: p.name, joinedAt: p.joinedAt, streaming: p.streaming, streamLabel: p.streamLabel,
      }));
    },
    // Re-checks every voice socket in a server or a group (after a member
    // left or lost rights); a socket that lost access gets access-revoked and
    // leaves its room at once.
    recheck(scope) {
      hub.recheck('voice', scope, (conn) => voiceAccess(store, conn.kind, conn.id, { id: conn.userId }));
    },
  };
}
