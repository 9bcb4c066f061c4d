// Direct calls: one-to-one calls in a direct conversation. The backend keeps
// each call's status (ringing, accepted, declined, ended, missed) and tells
// both parties of every change through their notify sockets; the media go
// through the conversation's voice room. Calls live in memory: a restart ends
// every call, which is what a ringing phone does too.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { findUser } from './records.js';
import { groupAccess } from './access.js';
import { now } from './clock.js';

// How long a call rings before it counts as missed.
export const RING_SECONDS = 45;
// An accepted call stays current this long; the client ends a call whose
// `expires_at` has passed, so an accepted call must not run out mid-talk.
export const ACCEPTED_SECONDS = 12 * 60 * 60;
// An accepted call ends once its room has held neither party this long (from
// the accept or the last leave): two people who closed the app mid-call must
// not find it still waiting at their next sign-in.
export const VACANT_SECONDS = 60;
const SWEEP_MS = 1000;
const LIVE = new Set(['ringing', 'accepted']);

const notifyTopic = (userId) => `notify:${userId}`;

export function register(router, app) {
  const { store, live, voice } = app;
  const calls = new Map(); // id -> call record
  const vacantSince = new Map(); // accepted call id -> backend time its room was first seen without either party

  live.registerMode('notify', {
    authorize(user, { kind, id }) {
      if (kind !== 'notify') throw check.bad('kind must be notify');
      if (id !== user.id) throw new HttpError(403, 'Notifications are only for your own account');
      return { topic: notifyTopic(user.id) };
    },
  });

  const tell = (call) => {
    const frame = { type: 'dm-call', call: { ...call } };
    live.publish(notifyTopic(call.caller_id), frame);
    if (call.callee_id !== call.caller_id) live.publish(notifyTopic(call.callee_id), frame);
  };

  function change(call, status, expiresAt = call.expires_at) {
    if (status !== 'accepted') vacantSince.delete(call.id);
    call.status = status;
    call.expires_at = expiresAt;
    call.updated_at = now();
    tell(call);
  }

  const partySeated = (call) => voice.participants('group', call.group_id)
    .some((p) => p.id === call.caller_id || p.id === call.callee_id);

  // Whether an accepted call's room has stood empty of both parties for the
  // whole grace; the grace starts again whenever one of them is seated.
  function vacant(call, t) {
    if (partySeated(call)) { vacantSince.delete(call.id); return false; }
    if (!vacantSince.has(call.id)) vacantSince.set(call.id, t);
    return t - vacantSince.get(call.id) >= VACANT_SECONDS;
  }

  // A ringing call that has rung out becomes missed and an accepted one left
  // empty ends, against the backend's clock (which tests may move); finished
  // calls are forgotten after a while.
  function sweep() {
    const t = now();
    for (const call of [...calls.values()]) {
      if (call.status === 'ringing' && call.expires_at <= t) change(call, 'missed');
      else if (call.status === 'accepted' && (call.expires_at <= t || vacant(call, t))) change(call, 'ended');
      else if (!LIVE.has(call.status) && call.updated_at + RING_SECONDS < t) calls.delete(call.id);
    }
  }
  const timer = setInterval(sweep, SWEEP_MS);
  timer.unref?.();

  const isParty = (call, user) => call.caller_id === user.id || call.callee_id === user.id;

  router.add('GET', '/v1/direct-calls', ({ user }) => {
    sweep();
    return { calls: [...calls.values()].filter((c) => isParty(c, user) && LIVE.has(c.status)).map((c) => ({ ...c })) };
  });

  router.add('POST', '/v1/direct-calls', ({ body, user }) => {
    const groupId = check.text(body.groupId, 'groupId', { min: 1, max: 100 });
    const mode = check.oneOf(body.mode, 'mode', ['voice', 'video']);
    const { group } = groupAccess(store, groupId, user);
    if (!group.is_direct) throw new HttpError(400, 'Calls ring only in direct conversations');
    const other = store.get('SELECT user_id FROM group_members WHERE group_id = ? AND user_id <> ?', groupId, user.id);
    if (!other) throw new HttpError(400, 'Nobody else is in this conversation');
    sweep();
    if ([...calls.values()].some((c) => c.group_id === groupId && LIVE.has(c.status))) throw new HttpError(409, 'A call is already active in this conversation');
    const callee = findUser(store, 'id', other.user_id);
    const t = now();
    const call = {
      id: newId(),
      group_id: groupId,
      caller_id: user.id,
      callee_id: callee.id,
      caller_name: user.display_name || '',
      callee_name: callee.display_name || '',
      status: 'ringing',
      mode,
      created_at: t,
      updated_at: t,
      expires_at: t + RING_SECONDS,
    };
    calls.set(call.id, call);
    tell(call);
    return { call: { ...call } };
  });

  router.add('PATCH', '/v1/direct-calls/:id', ({ params, body, user }) => {
    const action = check.oneOf(body.action, 'action', ['accept', 'decline', 'end']);
    sweep();
    const call = calls.get(params.id);
    // An outsider learns nothing about whether the call exists.
    if (!call || !isParty(call, user)) throw new HttpError(404, 'Call not found');
    if (!LIVE.has(call.status)) throw new HttpError(409, 'Call already ended');
    if (action === 'end') {
      change(call, 'ended');
      return { ok: true };
    }
    if (call.callee_id !== user.id) throw new HttpError(403, 'Only the person called can answer');
    if (call.status !== 'ringing') throw new HttpError(409, 'This call is no longer active');
    if (action === 'decline') {
      change(call, 'declined');
      return { ok: true };
    }
    change(call, 'accepted', now() + ACCEPTED_SECONDS);
    vacantSince.set(call.id, call.updated_at);
    return { call: { ...call } };
  });

  app.directCalls = {
    reset() {
      calls.clear();
      vacantSince.clear();
    },
    close: () => clearInterval(timer),
    // A call that rings or runs in a conversation its people lost (a block) ends.
    endInGroup(groupId) {
      for (const call of calls.values()) if (call.group_id === groupId && LIVE.has(call.status)) change(call, 'ended');
    },
  };
}
