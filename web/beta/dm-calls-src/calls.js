// The direct-call state: the one call this page follows, how it starts, is
// answered, declined and ended, what the backend's frames and list do to it,
// and when the panel is redrawn. The media go through the call engine.
//
// `env` supplies:
//   api()                  the core object (looked up at each use)
//   voice()                the call engine, or null
//   now()                  milliseconds
//   setInterval, clearInterval
//   roomViewOpen()         the engine's room view is open
//   permission()           the notification permission ("unsupported" without one)
//   pageHidden()
//   notify({title, body, tag})  shows a system notification
//   draw(view)             draws the panel (null hides it)
//   warn(...)              console warning
import {
  CALL_TICK_MS, TEXT, callOfFrame, callPath, errorText, isLive, isOutgoing, isSettledEnd, isTerminal, noticeOf,
  panelSignature, panelView, pickListed, readStatus, shownInRoomView,
} from './rules.js';

export function createCalls(env) {
  let current = null;
  let stopped = false;
  let ending = false;
  let signature = '';
  let timer = null;
  // The id of the incoming call whose accept is on its way; a decline, a
  // hang-up, a terminal frame or the sign-out clears it to say the call was
  // given up. The ring running out does not: the backend may have taken the
  // accept just before the ring's end.
  let answering = null;

  const core = () => env.api();
  const me = () => core()?.getState().me ?? null;
  const running = () => !stopped && Boolean(me());
  const giveUp = (call) => {
    if (answering === call.id) answering = null;
  };
  const toast = (text) => core()?.toast(text);
  const engineStatus = () => {
    const engine = env.voice();
    return readStatus(engine && typeof engine.getStatus === 'function' ? engine.getStatus() : null);
  };

  function hide() {
    signature = '';
    env.draw(null);
  }

  function redraw() {
    const call = current;
    if (!isLive(call, env.now())) {
      hide();
      return;
    }
    const status = engineStatus();
    if (shownInRoomView(call, status, env.roomViewOpen())) {
      hide();
      return;
    }
    const permission = env.permission();
    const next = panelSignature(call, status, permission);
    if (next === signature) return;
    signature = next;
    env.draw(panelView(call, me()?.id, status, permission));
  }

  // The engine, when it is in the call's room and can leave it.
  function engineInRoomOf(call) {
    const engine = env.voice();
    return engine && typeof engine.leave === 'function' && engineStatus().room === call.group_id ? engine : null;
  }

  function joinRoom(group, mode) {
    const engine = env.voice();
    if (!engine || typeof engine.joinDirect !== 'function') throw new Error(TEXT.failed);
    return engine.joinDirect(group, mode);
  }

  // Makes the engine leave the call's room when it is in it. The ending flag
  // keeps the engine's own leave report from counting as a hang-up.
  function leaveRoomOf(call) {
    const engine = engineInRoomOf(call);
    if (!engine) return;
    ending = true;
    Promise.resolve()
      .then(() => engine.leave())
      .catch(() => {})
      .finally(() => { ending = false; });
  }

  // Forgets the call without telling the backend, which already knows.
  function drop() {
    const call = current;
    current = null;
    redraw();
    if (call) leaveRoomOf(call);
  }

  // Whether the call a step began with is still the one followed: a decline,
  // an end frame or the expiry may have come while the step was waiting.
  const stillCurrent = (call) => current !== null && current.id === call.id && isLive(current, env.now());

  async function findGroup(call) {
    const look = () => (core()?.getState().groups ?? []).find((group) => group.id === call.group_id);
    let group = look();
    if (!group) {
      await core().refreshNavigation();
      group = look();
    }
    if (!group) throw new Error(TEXT.groupMissing);
    return group;
  }

  function handleFrame(frame) {
    const meId = me()?.id;
    const call = callOfFrame(frame, meId);
    if (!call) return;
    if (isTerminal(call)) {
      giveUp(call);
      if (!current || current.id !== call.id) return;
      drop();
      if (call.status === 'declined') toast(TEXT.declined);
      else if (call.status === 'ended') toast(TEXT.ended);
      return;
    }
    // A second call neither replaces nor interrupts the one being followed.
    if (isLive(current, env.now()) && current.id !== call.id) return;
    const before = current?.id;
    current = call;
    redraw();
    if (call.id !== before && call.status === 'ringing' && !isOutgoing(call, meId) && env.pageHidden() && env.permission() === 'granted') {
      env.notify(noticeOf(call));
    }
  }

  async function refreshCalls() {
    if (stopped || !me()) return;
    const held = current;
    try {
      const answer = await core().request('/v1/direct-calls');
      // A frame, a start or a sign-out since the list was asked for is newer than it.
      if (stopped || !me() || current !== held) return;
      const picked = pickListed(answer?.calls, current?.id, env.now());
      if (picked) handleFrame({ type: 'dm-call', call: picked });
      else if (current) drop();
    } catch (error) {
      env.warn('Call state refresh:', error);
    }
  }

  async function start(mode) {
    const room = core()?.getState().room;
    if (!room || !room.is_direct) return;
    if (isLive(current, env.now())) {
      toast(TEXT.busy);
      return;
    }
    let placed = null;
    try {
      const answer = await core().request('/v1/direct-calls', 'POST', { groupId: room.id, mode });
      placed = answer?.call ?? null;
      if (!placed) throw new Error(TEXT.failed);
      current = placed;
      redraw();
      await joinRoom(room, mode);
      redraw();
    } catch (error) {
      toast(errorText(error));
      // Only the call this press placed is cancelled, never one already held.
      if (placed && current?.id === placed.id && current.status === 'ringing' && isOutgoing(current, me()?.id)) await hangup();
    }
  }

  async function answerFailed(error) {
    toast(errorText(error));
    await refreshCalls();
  }

  async function answer() {
    const call = current;
    // A second press while the first accept is on its way does nothing.
    if (!call || call.status !== 'ringing' || isOutgoing(call, me()?.id) || answering === call.id) return;
    answering = call.id;
    let reply = null;
    let failure = null;
    try {
      reply = await core().request(callPath(call.id), 'PATCH', { action: 'accept' });
    } catch (error) {
      failure = error;
    }
    // Given up meanwhile, or another call followed in its place once the ring ran out.
    const kept = answering === call.id && (current === null || current.id === call.id);
    if (answering === call.id) answering = null;
    if (!kept) {
      // The caller must not wait in an accepted call that nobody answers;
      // a refused accept leaves nothing to report or reconcile.
      if (reply?.call?.status === 'accepted' && running()) await endAtBackend(call);
      return;
    }
    if (failure) {
      await answerFailed(failure);
      return;
    }
    if (reply?.call) current = reply.call;
    redraw();
    if (!stillCurrent(call)) return;
    try {
      const group = await findGroup(call);
      if (!stillCurrent(call)) return;
      await joinRoom(group, current.mode);
      redraw();
    } catch (error) {
      // A call ended meanwhile leaves nothing to report or reconcile.
      if (stillCurrent(call)) await answerFailed(error);
    }
  }

  // The call is forgotten before the backend hears of it, so that the
  // backend's frame about it finds nothing and shows no toast here.
  async function decline() {
    const call = current;
    if (!call) return;
    giveUp(call);
    current = null;
    redraw();
    try {
      await core().request(callPath(call.id), 'PATCH', { action: 'decline' });
    } catch (error) {
      toast(errorText(error));
    }
  }

  // A call that is over already needs no word; other failures are logged only.
  async function endAtBackend(call) {
    try {
      await core().request(callPath(call.id), 'PATCH', { action: 'end' });
    } catch (error) {
      if (!isSettledEnd(error)) env.warn('Velmo hangup:', error);
    }
  }

  async function hangup(fromVoice = false) {
    const call = current;
    if (!call || ending) return;
    giveUp(call);
    ending = true;
    current = null;
    redraw();
    try {
      const engine = fromVoice ? null : engineInRoomOf(call);
      if (engine) await engine.leave();
      await endAtBackend(call);
    } catch (error) {
      env.warn('Velmo hangup:', error);
    } finally {
      ending = false;
    }
  }

  async function joinAccepted() {
    const call = current;
    if (!call || call.status !== 'accepted') return;
    try {
      const group = await findGroup(call);
      if (stillCurrent(call)) await joinRoom(group, call.mode);
    } catch (error) {
      toast(errorText(error));
    }
    redraw();
  }

  async function openConversation() {
    const call = current;
    if (!call) return;
    try {
      await core().openDirectRoom(await findGroup(call));
      const engine = env.voice();
      if (engine && typeof engine.focusActiveCall === 'function') engine.focusActiveCall();
    } catch (error) {
      toast(errorText(error));
    }
  }

  function tick() {
    if (!current) return;
    if (current.expires_at * 1000 <= env.now()) drop();
    else if (signature !== '') redraw();
  }

  // Without a signed-in user the backend cannot be told; the session's end forgets the call.
  function voiceEnded(groupId) {
    if (current && current.group_id === groupId && !ending && me()) hangup(true);
  }

  function begin() {
    stopped = false;
    if (timer !== null) env.clearInterval(timer);
    timer = env.setInterval(tick, CALL_TICK_MS);
  }

  // Forgets the call without a request: the session is ending.
  function end() {
    stopped = true;
    current = null;
    answering = null;
    if (timer !== null) env.clearInterval(timer);
    timer = null;
    hide();
  }

  return {
    begin,
    end,
    running,
    redraw,
    handleFrame,
    refreshCalls,
    start,
    answer,
    decline,
    hangup,
    joinAccepted,
    openConversation,
    voiceEnded,
    getCurrent: () => current,
  };
}
