// Remote media on the page: voices and screen audio play in hidden audio
// elements in the document body (playback needs them there), routed to the
// chosen speaker; camera and screen video get elements the call surfaces use.
import { DEVICES_KEY, TEXT, readDeviceChoice } from './rules.js';

export const deviceChoice = () => {
  try {
    return readDeviceChoice(localStorage.getItem(DEVICES_KEY));
  } catch {
    return {};
  }
};

const start = (element) => {
  const playing = element.play?.();
  if (playing && playing.catch) playing.catch(() => {});
};

function audioElement(track) {
  const audio = document.createElement('audio');
  audio.autoplay = true;
  audio.playsInline = true;
  audio.hidden = true;
  audio.srcObject = new MediaStream([track]);
  return audio;
}

// Routes an element to the chosen speaker where the browser can; the answer
// tells whether a chosen speaker was refused.
async function route(element) {
  const output = deviceChoice().output;
  if (!output || typeof element.setSinkId !== 'function') return true;
  try {
    await element.setSinkId(output);
    return true;
  } catch {
    return false;
  }
}

// `call` is the session state; `hooks` gives toast, redraw and theater.
export function createMedia(call, hooks) {
  function voice(peer, track) {
    peer.audio?.remove();
    const audio = audioElement(track);
    audio.muted = call.deafen;
    audio.dataset.voiceKey = peer.id;
    audio.className = 'velmo-remote-voice';
    document.body.append(audio);
    peer.audio = audio;
    route(audio).then((ok) => { if (!ok) hooks.toast(TEXT.speakerUnavailable); });
    start(audio);
  }

  function screenAudio(peer, track) {
    peer.screenAudio?.remove();
    const audio = audioElement(track);
    audio.volume = 1;
    // In a server room the theater unmutes only the selected stream's sound.
    audio.muted = call.deafen || !call.room?.direct;
    peer.screenAudio = audio;
    peer.screenAudioTrack = track;
    route(audio);
    document.body.append(audio);
    const follow = () => {
      if (call.room?.direct) audio.muted = call.deafen;
      hooks.redraw({ view: true });
      const theater = hooks.theater();
      if (theater && typeof theater.syncAudio === 'function') theater.syncAudio();
    };
    track.addEventListener('mute', follow);
    track.addEventListener('unmute', follow);
    track.addEventListener('ended', follow);
    follow();
    start(audio);
  }

  function video(peer, role, track) {
    const element = document.createElement('video');
    element.className = 'velmo-remote-video';
    element.autoplay = true;
    element.playsInline = true;
    element.muted = true;
    element.srcObject = new MediaStream([track]);
    const field = role === 'camera' ? 'camera' : 'video';
    peer[field] = element;
    track.addEventListener('ended', () => {
      if (role === 'camera') peer.cameraActive = false;
      else peer.screenActive = false;
      hooks.redraw({ view: true, tiles: true });
    });
    start(element);
    hooks.redraw({ view: true, tiles: true });
  }

  function remove(peer) {
    for (const field of ['audio', 'screenAudio', 'camera', 'video']) {
      peer[field]?.remove();
      peer[field] = null;
    }
  }

  return { voice, screenAudio, video, remove };
}
