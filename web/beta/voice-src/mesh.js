// The mesh: one peer connection per remote participant, each with four fixed
// media slots (microphone, screen audio, camera, screen video) in both
// directions, negotiated over the voice socket. The newcomer offers; only the
// offering side ever offers again (ICE restarts), so no collision can arise.
//
// `call` is the session's shared state; `env` supplies the browser:
//   newPeerConnection(config), setTimeout, clearTimeout,
//   media.voice(peer, track), media.screenAudio(peer, track),
//   media.video(peer, role, track), media.remove(peer)
//   send(frame), redraw(parts), activity(), theater(), adaptive
import {
  OFFER_FALLBACK_MS, NEGOTIATION_STALL_MS, ICE_RECOVERY_WAIT_MS, ICE_RECOVERY_CHECK_MS, ICE_RECOVERY_LIMIT, trackRole,
} from './rules.js';

const SLOT_KINDS = ['audio', 'audio', 'video', 'video'];
const SENDERS = ['audioSender', 'streamAudioSender', 'cameraSender', 'videoSender'];

export function createMesh(call, env) {
  const activity = (member, ...args) => {
    const target = env.activity();
    if (target && typeof target[member] === 'function') target[member](...args);
  };
  const adaptive = (member, ...args) => {
    if (!env.adaptive) return;
    try {
      const done = env.adaptive[member](...args);
      if (done && done.catch) done.catch(() => {});
    } catch { /* the encoder is an optional partner */ }
  };
  const isCurrent = (peer) => call.peers.get(peer.id) === peer;
  const replace = (sender, track) => {
    if (!sender) return Promise.resolve();
    return Promise.resolve().then(() => sender.replaceTrack(track || null));
  };
  // Own media on a connection's senders as it is made or answers an offer: a
  // replacement waits its turn with the offers and answers, so a slot that is
  // empty and stays empty is left alone. Only here: every own media change
  // has already replaced what it changed, so no replacement can be pending
  // that this would skip.
  const fill = (sender, track) => (track || sender?.track ? replace(sender, track) : Promise.resolve());

  // The own track of every slot, in slot order.
  const ownTracks = () => [
    call.micTrack || null,
    call.screen?.getAudioTracks?.()[0] || null,
    call.cameraTrack || null,
    call.screenTrack || null,
  ];

  // Own media on every slot the connection has; a failing replacement is
  // ignored and nothing waits on it.
  const fillSlots = (peer) => {
    const tracks = ownTracks();
    SENDERS.forEach((name, slot) => { fill(peer[name], tracks[slot]).catch(() => {}); });
  };

  function applyEarlyStates(peer) {
    const early = call.earlyStates.get(peer.id);
    if (!early) return;
    const meta = early['stream-meta'];
    if (meta) {
      peer.screenActive = meta.active;
      peer.streamLabel = meta.active ? meta.label : null;
      peer.streamStartedAt = meta.active ? meta.startedAt : null;
    }
    if ('voice-state' in early) peer.muted = early['voice-state'];
    if ('camera-state' in early) peer.cameraActive = early['camera-state'];
    if ('screen-state' in early) peer.screenActive = early['screen-state'];
    call.earlyStates.delete(peer.id);
  }

  function createPeer(id, data, offering) {
    const existing = call.peers.get(id);
    if (existing) return existing;
    const pc = env.newPeerConnection({ iceServers: call.iceServers, iceTransportPolicy: 'all', bundlePolicy: 'max-bundle' });
    const peer = {
      id, pc,
      userId: data?.userId ?? null,
      name: data?.name || 'Member',
      audioSender: null, streamAudioSender: null, cameraSender: null, videoSender: null,
      audio: null, screenAudio: null, screenAudioTrack: null, camera: null, video: null,
      muted: false, cameraActive: false,
      screenActive: Boolean(data?.streaming),
      streamLabel: data?.streamLabel ?? null,
      streamStartedAt: data?.streamStartedAt ?? null,
      pendingIce: [],
      initiator: offering,
      offering: false, offerSent: false,
      recoveryTimer: null, recoveryAttempts: 0, restarts: 0,
      stallTimer: null, answeredSinceAttempt: false,
    };
    if (offering) {
      SLOT_KINDS.forEach((kind, slot) => {
        peer[SENDERS[slot]] = pc.addTransceiver(kind, { direction: 'sendrecv' }).sender;
      });
    }
    call.peers.set(id, peer);
    applyEarlyStates(peer);
    fillSlots(peer);
    if (offering && call.screenTrack) adaptive('configurePeer', peer);
    peer.pendingIce.push(...(call.earlyIce.get(id) || []));
    call.earlyIce.delete(id);
    bind(peer);
    if (offering) {
      env.setTimeout(() => {
        if (!peer.offerSent && !peer.offering && pc.signalingState === 'stable' && pc.connectionState !== 'closed') makeOffer(peer);
      }, OFFER_FALLBACK_MS);
    }
    env.redraw({ view: true, tiles: true });
    return peer;
  }

  function bind(peer) {
    const { pc } = peer;
    pc.ontrack = (event) => { if (isCurrent(peer)) onTrack(peer, event); };
    pc.onicecandidate = (event) => {
      if (event.candidate && isCurrent(peer)) env.send({ type: 'rtc-ice', to: peer.id, candidate: event.candidate.toJSON() });
    };
    pc.onconnectionstatechange = () => {
      if (!isCurrent(peer)) return;
      const state = pc.connectionState;
      if (state === 'failed' || state === 'disconnected') recover(peer, false);
      else if (state === 'connected') {
        cancelRecovery(peer);
        peer.recoveryAttempts = 0;
        adaptive('configureAll');
      }
      env.redraw({ view: true });
    };
    pc.onnegotiationneeded = () => { if (peer.initiator && isCurrent(peer)) makeOffer(peer); };
  }

  function onTrack(peer, event) {
    const { track, transceiver } = event;
    const role = trackRole(peer.pc.getTransceivers(), transceiver, track.kind);
    if (role === 'voice') {
      env.media.voice(peer, track);
      activity('watch', peer.id, track);
      activity('suppress', peer.id, peer.muted);
    } else if (role === 'screenAudio') {
      env.media.screenAudio(peer, track);
    } else {
      env.media.video(peer, role, track);
    }
  }

  const sendOffer = (peer) => env.send({ type: 'rtc-offer', to: peer.id, description: plain(peer.pc.localDescription) });

  async function makeOffer(peer) {
    const { pc } = peer;
    if (peer.offering || pc.signalingState !== 'stable') return;
    peer.offering = true;
    try {
      const offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      peer.offerSent = true;
      sendOffer(peer);
    } catch { /* nothing is sent; the fallback may try once more */ }
    peer.offering = false;
    watchStall(peer);
  }

  // An offer nobody answers, or a connection that never starts, would leave
  // the pair silent until one side reconnects: it counts as a failed
  // connection, and the recovery makes the offer again.
  function watchStall(peer) {
    cancelStall(peer);
    if (!isCurrent(peer)) return;
    peer.stallTimer = env.setTimeout(() => {
      peer.stallTimer = null;
      const { pc } = peer;
      if (isCurrent(peer) && (pc.signalingState === 'have-local-offer' || pc.connectionState === 'new')) recover(peer, true);
    }, NEGOTIATION_STALL_MS);
  }

  function cancelStall(peer) {
    if (peer.stallTimer !== null) env.clearTimeout(peer.stallTimer);
    peer.stallTimer = null;
  }

  // An offer still waiting for its answer goes out again as it is: under
  // load its answer may only be late, and an answer to an offer taken back
  // would set the pair up with credentials the other side no longer uses.
  // Only from a stable state does the restart make a new offer.
  function restartIce(peer) {
    const { pc } = peer;
    if (pc.signalingState === 'have-local-offer') {
      sendOffer(peer);
      watchStall(peer);
      return;
    }
    pc.restartIce();
    makeOffer(peer);
  }

  // The candidates are handed to the connection all at once, in order: it
  // queues them itself, and the page need not wait for each in turn.
  function addPending(peer) {
    if (!peer.pc.remoteDescription) return Promise.resolve();
    const list = peer.pendingIce;
    peer.pendingIce = [];
    return Promise.all(list.map((candidate) => peer.pc.addIceCandidate(candidate).catch(() => { /* skipped */ })));
  }

  async function onOffer(from, description) {
    const peer = createPeer(from, null, false);
    const { pc } = peer;
    if (pc.signalingState !== 'stable') return;
    try {
      await pc.setRemoteDescription(description);
      const transceivers = pc.getTransceivers();
      const audio = transceivers.filter((t) => t.receiver?.track?.kind === 'audio');
      const video = transceivers.filter((t) => t.receiver?.track?.kind === 'video');
      [audio[0], audio[1], video[0], video[1]].forEach((t, slot) => { peer[SENDERS[slot]] = t ? t.sender : null; });
      for (const t of transceivers) t.direction = 'sendrecv';
      // Nothing here waits before the answer: the slots' descriptions do not
      // depend on their tracks, and the connection adds the candidates
      // before it answers, in the order they were handed over. Under load,
      // every wait would hold the answer back behind the page's other work.
      fillSlots(peer);
      if (call.screenTrack) adaptive('configurePeer', peer);
      addPending(peer);
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      env.send({ type: 'rtc-answer', to: from, description: plain(pc.localDescription) });
    } catch {
      // The frame is dropped; an offer left half-answered would make every
      // later one of this pair be ignored.
      if (pc.signalingState === 'have-remote-offer') pc.setLocalDescription({ type: 'rollback' }).catch(() => {});
    }
  }

  // An answer from a peer we never offered to is a stray: creating a peer for
  // it would leave a participant that nothing removes. An answer that comes
  // in late still gives the connection its full time to start before the
  // stall watch or the recovery's check calls it failed.
  async function onAnswer(from, description) {
    const peer = call.peers.get(from);
    if (!peer || peer.pc.signalingState !== 'have-local-offer') return;
    try {
      await peer.pc.setRemoteDescription(description);
      peer.answeredSinceAttempt = true;
      watchStall(peer);
      await addPending(peer);
    } catch { /* dropped */ }
  }

  async function onIce(from, candidate) {
    if (!candidate) return;
    const peer = call.peers.get(from);
    if (!peer) {
      if (!call.earlyIce.has(from)) call.earlyIce.set(from, []);
      call.earlyIce.get(from).push(candidate);
      return;
    }
    if (!peer.pc.remoteDescription || peer.pendingIce.length > 0) {
      peer.pendingIce.push(candidate);
      return;
    }
    try { await peer.pc.addIceCandidate(candidate); } catch { /* rejected */ }
  }

  function cancelRecovery(peer) {
    if (peer.recoveryTimer !== null) env.clearTimeout(peer.recoveryTimer);
    peer.recoveryTimer = null;
  }

  // After an attempt: a connection that failed or dropped, or one that got
  // nowhere because its offer is still unanswered. One still starting on an
  // answer that came since is only slow under load, and a restart would
  // throw that start away; should it never connect, the stall watch or its
  // own failure brings the recovery back.
  function stillDown(peer) {
    const state = peer.pc.connectionState;
    if (state === 'failed' || state === 'disconnected') return true;
    return state !== 'connected' && state !== 'closed' && !peer.answeredSinceAttempt;
  }

  function recover(peer, immediate) {
    if (!peer.initiator || peer.recoveryTimer !== null || !isCurrent(peer)) return;
    if (peer.recoveryAttempts >= ICE_RECOVERY_LIMIT) return;
    const restart = () => {
      peer.recoveryTimer = null;
      if (!isCurrent(peer) || !call.connected) return;
      const state = peer.pc.connectionState;
      if (!immediate && (state === 'connected' || state === 'closed')) return;
      peer.recoveryAttempts += 1;
      peer.restarts += 1;
      peer.answeredSinceAttempt = false;
      cancelStall(peer);
      restartIce(peer);
      peer.recoveryTimer = env.setTimeout(() => {
        peer.recoveryTimer = null;
        if (isCurrent(peer) && stillDown(peer)) recover(peer, true);
      }, ICE_RECOVERY_CHECK_MS);
    };
    if (immediate) restart();
    else peer.recoveryTimer = env.setTimeout(restart, ICE_RECOVERY_WAIT_MS);
  }

  // The manual retry: every offering connection restarts at once.
  function restartAll() {
    for (const peer of call.peers.values()) {
      peer.recoveryAttempts = 0;
      recover(peer, true);
    }
  }

  function dropPeer(id) {
    const peer = call.peers.get(id);
    if (!peer) return;
    activity('forget', id);
    cancelRecovery(peer);
    cancelStall(peer);
    call.peers.delete(id);
    try { peer.pc.close(); } catch { /* already closed */ }
    env.media.remove(peer);
    call.earlyStates.delete(id);
    adaptive('configureAll');
    env.redraw({ view: true, tiles: true });
  }

  function dropAll() {
    for (const id of [...call.peers.keys()]) dropPeer(id);
  }

  return { createPeer, dropPeer, dropAll, onOffer, onAnswer, onIce, recover, restartAll, replace };
}

// A session description or candidate in its plain JSON form.
function plain(description) {
  return description && typeof description.toJSON === 'function' ? description.toJSON() : { type: description.type, sdp: description.sdp };
}
