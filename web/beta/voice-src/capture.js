// The camera (direct calls only) and the screen share (every call). Captured
// tracks reach every peer by replacing the fixed slots' tracks, so turning
// either on or off never needs a new offer.
//
// `session` is the voice session; `env` supplies the browser and partners:
//   getUserMedia(constraints), getDisplayMedia(constraints) (either may be
//   missing), deviceChoice(), adaptiveModule(), direct(), toast(text), now(),
//   redraw() (dock, floating tiles and room view)
import {
  SOCKET_OPEN, CAPTURE_TEXT, FALLBACK_PROFILE, isRefusal, shareLabel, cameraConstraints, displayConstraints, contentHint,
} from './rules.js';

const SLOT_MIC = 'audioSender';
const SLOT_SCREEN_AUDIO = 'streamAudioSender';
const SLOT_CAMERA = 'cameraSender';
const SLOT_SCREEN = 'videoSender';

function stopTracks(stream) {
  for (const track of stream?.getTracks?.() || []) {
    try { track.stop(); } catch { /* already ended */ }
  }
}

export function createCapture(session, env) {
  const { call } = session;
  let cameraPending = false;

  const socketOpen = () => Boolean(call.socket && call.socket.readyState === SOCKET_OPEN && call.connected);
  const inDirectCall = () => Boolean(call.room?.direct) && socketOpen();
  const inCall = () => Boolean(call.room) && socketOpen();

  // One slot of every peer; a peer that refuses the track keeps going without
  // it. Settles once every peer's slot has taken the track or refused it.
  function fill(slot, track) {
    return Promise.all([...call.peers.values()].map((peer) => session.replaceSlot(peer[slot], track).catch(() => {})));
  }

  function mediaChanged() {
    env.redraw();
    const direct = env.direct();
    if (direct && typeof direct.onMediaState === 'function') direct.onMediaState();
  }

  // ---- camera ----------------------------------------------------------

  let endedHandler = null;

  // Turning the camera off works in every state: during a reconnect too, so
  // the capture never outlives the user's choice (the frame is simply not
  // sent while the socket is down).
  function cameraOff() {
    const track = call.cameraTrack;
    if (!track) return;
    if (endedHandler) track.removeEventListener?.('ended', endedHandler);
    endedHandler = null;
    stopTracks(call.camera);
    try { track.stop(); } catch { /* ended */ }
    call.camera = null;
    call.cameraTrack = null;
    fill(SLOT_CAMERA, null);
    session.send({ type: 'camera-state', value: false });
    mediaChanged();
  }

  async function cameraOn() {
    if (!inDirectCall()) {
      env.toast(CAPTURE_TEXT.cameraOutsideDirect);
      return;
    }
    if (typeof env.getUserMedia !== 'function') {
      env.toast(CAPTURE_TEXT.cameraUnsupported);
      return;
    }
    if (cameraPending) return;
    cameraPending = true;
    const version = session.generation();
    let stream;
    try {
      stream = await env.getUserMedia(cameraConstraints(env.deviceChoice()));
    } catch (error) {
      env.toast(isRefusal(error) ? CAPTURE_TEXT.cameraDenied : `${CAPTURE_TEXT.cameraUnavailable}${error?.message ?? String(error)}`);
      return;
    } finally {
      cameraPending = false;
    }
    const track = stream?.getVideoTracks?.()[0] || null;
    if (version !== session.generation() || !inDirectCall() || !track || call.cameraTrack) {
      stopTracks(stream);
      return;
    }
    call.camera = stream;
    call.cameraTrack = track;
    endedHandler = () => { if (call.cameraTrack === track) cameraOff(); };
    track.addEventListener?.('ended', endedHandler);
    fill(SLOT_CAMERA, track);
    session.send({ type: 'camera-state', value: true });
    mediaChanged();
  }

  function toggleCamera() {
    if (call.cameraTrack) {
      cameraOff();
      return Promise.resolve();
    }
    return cameraOn();
  }

  // ---- screen share ----------------------------------------------------

  function profile() {
    const adaptive = env.adaptiveModule();
    if (!adaptive || typeof adaptive.getProfile !== 'function') return FALLBACK_PROFILE;
    return adaptive.getProfile(call.quality, call.mode, call.screenTrack || null, Math.max(1, call.peers.size));
  }

  function adaptiveCall(member) {
    try { session.adaptive?.[member]?.(); } catch { /* the encoder is optional */ }
  }

  // Starts a share with `label` as typed; throws an Error with the text to show.
  async function startShare(rawLabel) {
    if (!inCall()) throw new Error(CAPTURE_TEXT.shareNotJoined);
    if (typeof env.getDisplayMedia !== 'function') throw new Error(CAPTURE_TEXT.shareUnsupported);
    const { fps } = profile();
    const version = session.generation();
    const stream = await env.getDisplayMedia(displayConstraints(fps));
    if (version !== session.generation() || !inCall()) {
      stopTracks(stream);
      throw new Error(CAPTURE_TEXT.shareEnded);
    }
    // A share already running gives way to the new one.
    if (call.screenTrack) stopSharing(true);
    const track = stream.getVideoTracks()[0] || null;
    call.screen = stream;
    call.screenTrack = track;
    call.screenAudio = stream.getAudioTracks().length > 0 ? stream : null;
    if (track) {
      try { track.contentHint = contentHint(call.mode); } catch { /* not supported */ }
      try {
        const limited = track.applyConstraints?.({ frameRate: { ideal: fps, max: fps } });
        if (limited?.catch) limited.catch(() => {});
      } catch { /* the browser may limit the rate */ }
      track.addEventListener?.('ended', () => { if (call.screenTrack === track) stopSharing(false); });
    }
    const filled = Promise.all([fill(SLOT_SCREEN_AUDIO, call.screenAudio ? stream.getAudioTracks()[0] : null), fill(SLOT_SCREEN, track)]);
    let surface;
    try { surface = track?.getSettings?.().displaySurface; } catch { surface = undefined; }
    call.streamLabel = shareLabel(rawLabel, surface);
    call.streamStartedAt = env.now();
    session.send({ type: 'screen-state', value: true });
    session.send({ type: 'stream-meta', active: true, label: call.streamLabel, startedAt: call.streamStartedAt });
    session.refreshSoon();
    mediaChanged();
    // A sender takes its new track only when the replacement settles, and the
    // encoder skips every sender that does not carry the screen yet: started
    // earlier, no viewer would get the preset's limits until a congestion step.
    // The share itself is under way already, so nothing here waits for it.
    filled.then(() => { if (call.screenTrack === track) adaptiveCall('start'); });
  }

  // `silent` suppresses the frames: the session's own clean-up uses it.
  function stopSharing(silent = false) {
    if (!call.screen && !call.screenTrack) return Promise.resolve();
    adaptiveCall('stop');
    const stream = call.screen;
    call.screenTrack = null;
    stopTracks(stream);
    call.screen = null;
    call.screenAudio = null;
    for (const peer of call.peers.values()) {
      session.replaceSlot(peer[SLOT_SCREEN], null)
        .then(() => session.replaceSlot(peer[SLOT_SCREEN_AUDIO], null))
        .then(() => session.replaceSlot(peer[SLOT_MIC], call.micTrack || null))
        .catch(() => {});
    }
    if (!silent) {
      session.send({ type: 'stream-meta', active: false });
      session.send({ type: 'screen-state', value: false });
    }
    call.streamLabel = null;
    call.streamStartedAt = null;
    call.selectedStream = null;
    mediaChanged();
    return Promise.resolve();
  }

  return { toggleCamera, startShare, stopSharing };
}
