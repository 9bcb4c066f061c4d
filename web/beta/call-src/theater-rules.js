// Page-free rules of the watch theater: the elapsed-time clock, the stored
// stream sound settings, the tile strip's fingerprint and when a share's
// sound may play.
import { voiceKey } from './scenes.js';

export const SOUND_KEY = 'velmo-stream-audio-v1';
export const DEFAULT_SOUND = Object.freeze({ volume: 100, muted: false });

// 4 min 9 s -> "04:09"; 1 h 2 min 3 s -> "1:02:03"; never negative.
export function clockText(elapsedMs) {
  const total = Math.max(0, Math.floor((Number(elapsedMs) || 0) / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = String(Math.floor(total / 60) % 60).padStart(2, '0');
  const seconds = String(total % 60).padStart(2, '0');
  return hours ? `${hours}:${minutes}:${seconds}` : `${minutes}:${seconds}`;
}

export function readSoundSettings(text) {
  const settings = { ...DEFAULT_SOUND };
  try {
    const stored = JSON.parse(text);
    if (stored && typeof stored === 'object') {
      if (typeof stored.volume === 'number' && Number.isFinite(stored.volume)) settings.volume = Math.min(100, Math.max(0, Math.round(stored.volume)));
      if ('muted' in stored) settings.muted = Boolean(stored.muted);
    }
  } catch { /* defaults */ }
  return settings;
}

export const trackLive = (track) => Boolean(track) && track.readyState === 'live' && !track.muted;

// Whether a share's sound plays: only the chosen, someone else's, live share
// while the user hears and the settings allow it.
export function soundPlays(stream, chosen, { deafened, settings }) {
  return stream === chosen && !stream.mine && !deafened && !settings.muted && settings.volume > 0 && trackLive(stream.audioTrack);
}

// Changes exactly when the strip's tiles would look different or carry
// another voice key: a peer that reconnects comes back under a new one.
export function stripFingerprint(entries) {
  return JSON.stringify(entries.map((e) => [
    e.key, voiceKey(e), e.name || '', e.label || '', e.startedAt || 0,
    Boolean(e.media && e.media.srcObject), Boolean(e.track), Boolean(e.muted),
    Boolean(e.cameraMedia && e.cameraMedia.srcObject), Boolean(e.cameraTrack),
  ]));
}
