// The voice session: at most one call per page, in a server's voice room or a
// direct call's room. It takes the microphone, gets a ticket, opens the live
// socket in voice mode, carries the signalling and everyone's state over it,
// recovers a lost socket and ends the call on every path that ends one. It
// also keeps the browsed server's voice rooms with their rosters.
//
// Every asynchronous step captures the session generation and does nothing
// once a clean-up has raised it. `env` supplies everything outside:
//   api()                      the core object (looked up at each use)
//   backendUrl(), openSocket(url), socketAddress(base, ticket), parseFrame(data)
//   setTimeout, clearTimeout, setInterval, clearInterval, now
//   pageShown()                the page is visible and the app view is shown
//   online()                   the browser's online flag
//   getUserMedia(constraints), deviceChoice()
//   newPeerConnection(config), media (see mesh.js), stunUrls
//   activity(), theater(), direct(), adaptiveFactory(), startCamera()
//   ui: drawDock, drawList, drawView, drawTiles, openView(room), closeView(), shownRoom()
import { createMesh } from './mesh.js';
import {
  reconnectDelay, RECONNECT_DELAYS_MS, CONNECT_TIMEOUT_MS, STABLE_MS, ROSTER_POLL_MS, SHORT_ROSTER_MS,
  CLOSE_LEAVING, CLOSE_LEAVING_REASON, CLOSE_REPLACED, SOCKET_CONNECTING, SOCKET_OPEN,
  TEXT, defaultIceServers, roomsPath, readStreamMeta, microphoneConstraints,
} from './rules.js';

// The state frames and the peer field each one sets.
const STATE_FIELDS = { 'voice-state': 'muted', 'screen-state': 'screenActive', 'camera-state': 'cameraActive' };

export function createVoiceSession(env) {
  const call = {
    room: null, space: null, rooms: [],
    socket: null, connected: false, busy: false, joinedAt: null,
    peers: new Map(), earlyIce: new Map(), earlyStates: new Map(),
    mute: false, deafen: false,
    microphone: null, micTrack: null, camera: null, cameraTrack: null, screen: null, screenTrack: null, screenAudio: null,
    streamLabel: null, streamStartedAt: null, mode: 'gaming', quality: 'auto', selectedStream: null,
    callSpaceId: null,
    iceServers: defaultIceServers(env.stunUrls), relayConfigured: false, relayStatus: 'not-configured',
    reconnecting: false, attempts: 0,
  };
  let gen = 0;
  let reconnectTimer = null;
  let stableTimer = null;
  let connecting = false;
  let pollTimer = null;
  let shortTimer = null;
  let browse = 0;
  // Roster answers can overtake each other; one older than the list shown is dropped.
  let rosterAsked = 0;
  let rosterShown = 0;

  const core = () => env.api();
  const ui = env.ui;
  const toast = (text) => core()?.toast?.(text);
  const optional = (getter, member, ...args) => {
    const target = getter();
    if (target && typeof target[member] === 'function') return target[member](...args);
    return undefined;
  };

  function send(frame) {
    const { socket } = call;
    if (!socket || socket.readyState !== SOCKET_OPEN) return;
    try { socket.send(JSON.stringify(frame)); } catch { /* dropped */ }
  }

  function redraw(parts) {
    if (parts.view) ui.drawView();
    if (parts.tiles) ui.drawTiles();
    if (parts.dock) ui.drawDock();
    if (parts.list) ui.drawList();
  }

  const adaptive = env.adaptiveFactory?.({
    getPeers: () => [...call.peers.values()],
    getTrack: () => call.screenTrack,
    getOptions: () => ({ quality: call.quality, mode: call.mode }),
    onUpdate: () => {},
  }) ?? null;

  const mesh = createMesh(call, {
    newPeerConnection: env.newPeerConnection,
    setTimeout: env.setTimeout,
    clearTimeout: env.clearTimeout,
    media: env.media,
    send,
    redraw,
    activity: env.activity,
    theater: env.theater,
    adaptive,
  });

  const micOff = () => call.mute || call.deafen;

  // ---- roster ----------------------------------------------------------

  async function refreshRosters() {
    const space = call.space;
    if (!space) return;
    rosterAsked += 1;
    const serial = rosterAsked;
    let answer;
    try {
      answer = await core().request(roomsPath(space.id), 'GET');
    } catch {
      return; // the previous list stays
    }
    if (call.space !== space || serial < rosterShown) return;
    rosterShown = serial;
    call.rooms = Array.isArray(answer?.rooms) ? answer.rooms : [];
    const shown = ui.shownRoom();
    if (shown && !shown.direct) {
      const fresh = call.rooms.find((r) => r.id === shown.id);
      if (fresh) ui.openView(fresh, { quiet: true });
      else ui.closeView();
    }
    ui.drawList();
    ui.drawView();
  }

  function refreshSoon() {
    if (shortTimer !== null || !call.space) return;
    shortTimer = env.setTimeout(() => {
      shortTimer = null;
      refreshRosters();
    }, SHORT_ROSTER_MS);
  }

  function stopPoll() {
    if (pollTimer !== null) env.clearInterval(pollTimer);
    pollTimer = null;
  }

  async function onSpace(space) {
    browse += 1;
    const mine = browse;
    ui.closeView();
    call.space = space || null;
    call.rooms = [];
    stopPoll();
    ui.drawList();
    if (!call.space) return;
    await refreshRosters();
    if (mine !== browse) return;
    const browsed = call.space;
    pollTimer = env.setInterval(() => {
      if (call.space === browsed && env.pageShown()) refreshRosters();
    }, ROSTER_POLL_MS);
  }

  // ---- session ---------------------------------------------------------

  function stopTracks(stream) {
    for (const track of stream?.getTracks?.() || []) {
      try { track.stop(); } catch { /* already ended */ }
    }
  }

  function cleanUp(withClose) {
    gen += 1;
    if (reconnectTimer !== null) env.clearTimeout(reconnectTimer);
    if (stableTimer !== null) env.clearTimeout(stableTimer);
    reconnectTimer = null;
    stableTimer = null;
    call.attempts = 0;
    call.reconnecting = false;
    connecting = false;
    const socket = call.socket;
    call.socket = null;
    if (withClose && socket) {
      try { socket.close(CLOSE_LEAVING, CLOSE_LEAVING_REASON); } catch { /* gone */ }
    }
    // A share ends silently with the session; its encoder stops with it.
    if (call.screen) {
      try { adaptive?.stop(); } catch { /* optional partner */ }
    }
    stopTracks(call.screen);
    call.screen = null;
    call.screenTrack = null;
    call.screenAudio = null;
    mesh.dropAll();
    optional(env.activity, 'clear');
    stopTracks(call.microphone);
    stopTracks(call.camera);
    if (call.cameraTrack) call.cameraTrack.stop?.();
    call.microphone = null;
    call.micTrack = null;
    call.camera = null;
    call.cameraTrack = null;
    optional(env.theater, 'clear');
    call.earlyIce.clear();
    call.earlyStates.clear();
    Object.assign(call, {
      room: null, callSpaceId: null, joinedAt: null, streamLabel: null, streamStartedAt: null,
      selectedStream: null, connected: false, mute: false, deafen: false,
    });
    redraw({ tiles: true, dock: true, list: true, view: true });
    refreshRosters();
  }

  function endCall() {
    const room = call.room;
    cleanUp(true);
    if (room?.direct) optional(env.direct, 'onVoiceLeft', room.id);
    ui.drawView();
  }

  function leave() {
    endCall();
    return Promise.resolve();
  }

  function scheduleReconnect(version) {
    if (version !== gen || !call.room || reconnectTimer !== null) return;
    if (call.attempts >= RECONNECT_DELAYS_MS.length) {
      const room = call.room;
      cleanUp(false);
      if (room.direct) optional(env.direct, 'onVoiceDropped', room.id);
      return;
    }
    call.reconnecting = true;
    call.connected = false;
    call.attempts += 1;
    reconnectTimer = env.setTimeout(() => {
      reconnectTimer = null;
      if (version !== gen || !call.room || socketAlive()) return;
      connect(version).catch(() => scheduleReconnect(version));
    }, reconnectDelay(call.attempts));
    optional(env.direct, 'onMediaState');
    // The dock must not read "Voice connected" while the socket is down.
    ui.drawDock();
  }

  // A second socket would make the backend replace the first one, ending the
  // call, while the second stayed behind as a seat nobody holds.
  const socketAlive = () => Boolean(call.socket) && (call.socket.readyState === SOCKET_OPEN || call.socket.readyState === SOCKET_CONNECTING);

  async function connect(version) {
    if (version !== gen || !call.room || connecting || socketAlive()) return;
    connecting = true;
    const room = call.room;
    try {
      const answer = await core().request('/v1/live/ticket', 'POST', { kind: room.direct ? 'group' : 'voice', id: room.id, mode: 'voice' });
      if (version !== gen || call.room !== room) return;
      if (typeof answer?.ticket !== 'string' || answer.ticket === '') throw new Error('The live ticket is missing');
      const socket = env.openSocket(env.socketAddress(env.backendUrl(), answer.ticket));
      call.socket = socket;
      watch(socket, version, room);
    } finally {
      // A stale attempt leaves the mark alone: it belongs to the newer session.
      if (version === gen && !(call.socket && call.socket.readyState === SOCKET_CONNECTING)) connecting = false;
    }
  }

  function watch(socket, version, room) {
    const current = () => version === gen && call.socket === socket;
    const timeout = env.setTimeout(() => {
      if (current() && socket.readyState === SOCKET_CONNECTING) socket.close();
    }, CONNECT_TIMEOUT_MS);
    socket.onopen = () => {
      env.clearTimeout(timeout);
      if (!current()) {
        socket.close();
        return;
      }
      connecting = false;
      call.reconnecting = false;
      call.connected = true;
      if (stableTimer !== null) env.clearTimeout(stableTimer);
      stableTimer = env.setTimeout(() => {
        stableTimer = null;
        if (current()) call.attempts = 0;
      }, STABLE_MS);
      ui.drawDock();
      // Only the first open turns the camera on: after a reconnect the user's
      // own choice stands.
      if (room.direct && room.startVideo && !room.videoStarted) {
        room.videoStarted = true;
        if (!call.cameraTrack) env.startCamera?.();
      }
      optional(env.direct, 'onMediaState');
      ui.drawView();
    };
    socket.onmessage = (event) => {
      if (!current()) return;
      const frame = env.parseFrame(event.data);
      if (!frame) return;
      try { dispatch(frame); } catch { /* the session goes on */ }
    };
    socket.onclose = (event) => {
      env.clearTimeout(timeout);
      if (!current()) return;
      if (event?.code === CLOSE_REPLACED) {
        moved();
        return;
      }
      call.socket = null;
      call.connected = false;
      connecting = false;
      mesh.dropAll();
      call.earlyIce.clear();
      call.earlyStates.clear();
      scheduleReconnect(version);
    };
    socket.onerror = () => {};
  }

  function moved() {
    cleanUp(false);
    toast(TEXT.moved);
    refreshRosters();
  }

  async function takeMicrophone(version) {
    try {
      const stream = await env.getUserMedia(microphoneConstraints(env.deviceChoice()));
      // Granted after the user left: nobody may keep it open or watch it.
      if (version !== gen) {
        stopTracks(stream);
        return;
      }
      call.microphone = stream;
      call.micTrack = stream.getAudioTracks()[0] || null;
      if (call.micTrack) optional(env.activity, 'watch', 'self', call.micTrack);
    } catch {
      if (version === gen) toast(TEXT.micUnavailable);
    }
  }

  async function askIce(room) {
    call.iceServers = defaultIceServers(env.stunUrls);
    try {
      const answer = await core().request('/v1/voice/ice', 'POST', { type: room.direct ? 'group' : 'voice', id: room.id });
      if (Array.isArray(answer?.iceServers)) call.iceServers = answer.iceServers;
      call.relayConfigured = Boolean(answer?.relayConfigured);
      call.relayStatus = typeof answer?.relayStatus === 'string' ? answer.relayStatus : 'not-configured';
    } catch {
      call.relayConfigured = false;
      call.relayStatus = 'temporarily-unavailable';
    }
  }

  async function join(room) {
    if (call.busy || !room) return;
    endCall();
    call.room = room;
    call.callSpaceId = room.direct ? null : call.space?.id ?? null;
    call.busy = true;
    const version = gen;
    ui.drawList();
    try {
      await takeMicrophone(version);
      if (version !== gen) return;
      await askIce(room);
      if (version !== gen) return;
      await connect(version);
      if (version !== gen) return;
      ui.drawDock();
      ui.drawList();
      ui.openView(room);
      refreshRosters();
    } catch (error) {
      if (version === gen) {
        cleanUp(false);
        toast(`${TEXT.joinFailed}${error?.message ?? String(error)}`);
      }
    } finally {
      call.busy = false;
      ui.drawList();
      ui.drawView();
    }
  }

  function joinDirect(group, mode = 'voice') {
    if (!group) return Promise.resolve();
    return join({ id: group.id, name: group.name, direct: true, startVideo: mode === 'video' });
  }

  function retryConnection() {
    if (!call.room) return;
    if (!call.socket || call.socket.readyState !== SOCKET_OPEN) {
      if (reconnectTimer !== null) env.clearTimeout(reconnectTimer);
      reconnectTimer = null;
      call.attempts = 0;
      scheduleReconnect(gen);
      return;
    }
    mesh.restartAll();
  }

  // ---- frames ----------------------------------------------------------

  function sendOwnState() {
    const sharing = Boolean(call.screenTrack);
    send({ type: 'screen-state', value: sharing });
    if (sharing) send({ type: 'stream-meta', active: true, label: call.streamLabel || 'Screen share' });
    send({ type: 'camera-state', value: Boolean(call.cameraTrack) });
    send({ type: 'voice-state', value: micOff() });
  }

  function keepEarly(id, type, value) {
    if (!call.earlyStates.has(id)) call.earlyStates.set(id, {});
    call.earlyStates.get(id)[type] = value;
  }

  function onState(frame) {
    const id = frame.from;
    if (typeof id !== 'string') return;
    const peer = call.peers.get(id);
    if (frame.type === 'stream-meta') {
      const meta = readStreamMeta(frame);
      if (!peer) {
        keepEarly(id, 'stream-meta', meta);
        return;
      }
      const label = meta.active ? meta.label : null;
      const startedAt = meta.active ? meta.startedAt : null;
      if (peer.screenActive === meta.active && peer.streamLabel === label && peer.streamStartedAt === startedAt) return;
      peer.screenActive = meta.active;
      peer.streamLabel = label;
      peer.streamStartedAt = startedAt;
      redraw({ view: true, tiles: true });
      refreshSoon();
      return;
    }
    const value = Boolean(frame.value);
    if (!peer) {
      keepEarly(id, frame.type, value);
      return;
    }
    const field = STATE_FIELDS[frame.type];
    if (frame.type === 'voice-state') optional(env.activity, 'suppress', id, value);
    // Every member repeats its state to each newcomer, so most of these
    // frames change nothing; only a change is worth a redraw.
    if (peer[field] === value) return;
    peer[field] = value;
    redraw({ view: true, tiles: true });
    if (frame.type === 'screen-state') refreshSoon();
  }

  let peerQueue = Promise.resolve();

  function dispatch(frame) {
    if (!call.room) return;
    const version = gen;
    switch (frame.type) {
      case 'session-replaced':
        moved();
        break;
      case 'access-revoked':
        leave();
        break;
      case 'participants':
        call.joinedAt = env.now();
        for (const other of Array.isArray(frame.participants) ? frame.participants : []) {
          if (typeof other?.peerId !== 'string') continue;
          peerQueue = peerQueue.then(() => { if (version === gen) mesh.createPeer(other.peerId, other, true); }).catch(() => {});
        }
        break;
      case 'participant-joined': {
        const data = frame.peer;
        if (typeof data?.peerId !== 'string') break;
        const peer = mesh.createPeer(data.peerId, data, false);
        if (data.name) peer.name = data.name;
        if (data.userId) peer.userId = data.userId;
        sendOwnState();
        // The newcomer sends no state frame, so the room list would count it
        // only at the next poll.
        refreshSoon();
        break;
      }
      case 'participant-left':
        mesh.dropPeer(frame.peerId);
        refreshSoon();
        break;
      case 'stream-meta':
        onState(frame);
        break;
      case 'rtc-offer':
        if (typeof frame.from === 'string') mesh.onOffer(frame.from, frame.description);
        break;
      case 'rtc-answer':
        if (typeof frame.from === 'string') mesh.onAnswer(frame.from, frame.description);
        break;
      case 'rtc-ice':
        if (typeof frame.from === 'string') mesh.onIce(frame.from, frame.candidate);
        break;
      default:
        if (Object.hasOwn(STATE_FIELDS, frame.type)) onState(frame);
    }
  }

  // ---- own toggles -----------------------------------------------------

  function applyMic() {
    if (call.micTrack) call.micTrack.enabled = !micOff();
    optional(env.activity, 'suppress', 'self', micOff());
  }

  function toggleMute() {
    call.mute = !call.mute;
    applyMic();
    send({ type: 'voice-state', value: micOff() });
    redraw({ dock: true, view: true });
  }

  function toggleDeafen() {
    call.deafen = !call.deafen;
    applyMic();
    for (const peer of call.peers.values()) {
      if (peer.audio) peer.audio.muted = call.deafen;
      if (peer.screenAudio) {
        const selected = optional(env.theater, 'isSelected', peer.id);
        peer.screenAudio.muted = call.deafen || (!call.room?.direct && selected !== true);
      }
    }
    send({ type: 'voice-state', value: micOff() });
    redraw({ dock: true, view: true });
  }

  function getStatus() {
    let outgoing = [];
    try { outgoing = adaptive ? adaptive.getStatus() : []; } catch { outgoing = []; }
    return {
      reconnecting: call.reconnecting,
      reconnectAttempts: call.attempts,
      streamQuality: call.quality,
      outgoing,
      muted: call.mute,
      deafened: call.deafen,
      camera: Boolean(call.cameraTrack),
      direct: Boolean(call.room?.direct),
      room: call.room ? call.room.id : null,
      connected: call.connected,
      peers: [...call.peers.values()].map((p) => ({
        name: p.name, connection: p.pc.connectionState, signaling: p.pc.signalingState, screen: p.screenActive,
      })),
      sharing: Boolean(call.screenTrack),
    };
  }

  // The core's session ended (a sign-out or a refused token): end the call
  // and forget the server without asking the backend for anything.
  function signedOut() {
    ui.closeView();
    browse += 1;
    stopPoll();
    if (shortTimer !== null) env.clearTimeout(shortTimer);
    shortTimer = null;
    call.space = null;
    call.rooms = [];
    const room = call.room;
    cleanUp(true);
    if (room?.direct) optional(env.direct, 'onVoiceLeft', room.id);
  }

  return {
    call,
    adaptive,
    send,
    replaceSlot: mesh.replace,
    join,
    joinDirect,
    leave,
    onSpace,
    refreshRosters,
    refreshSoon,
    retryConnection,
    toggleMute,
    toggleDeafen,
    getStatus,
    signedOut,
    signaling: () => (call.socket && call.socket.readyState === SOCKET_OPEN ? 'Connected' : call.reconnecting ? 'Reconnecting' : 'Disconnected'),
    generation: () => gen,
  };
}
