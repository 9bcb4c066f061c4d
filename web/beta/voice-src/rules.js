// The call engine's page-free rules: timings, paths, frame reading, texts and
// the reading of connection statistics. node:test loads this file directly.
import { pathId } from '../free-src/request.js';

export const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 12000];
export const CONNECT_TIMEOUT_MS = 10000;
// A socket that stays open this long has proved itself: the attempts start over.
export const STABLE_MS = 30000;
export const ROSTER_POLL_MS = 45000;
export const SHORT_ROSTER_MS = 230;
// Covers a browser that never fires the negotiation event.
export const OFFER_FALLBACK_MS = 250;
// An offer unanswered this long, or a connection still "new" by then, has stalled.
export const NEGOTIATION_STALL_MS = 10000;
export const ICE_RECOVERY_WAIT_MS = 2500;
export const ICE_RECOVERY_CHECK_MS = 10000;
export const ICE_RECOVERY_LIMIT = 3;
export const LABEL_LIMIT = 80;
export const CLOSE_LEAVING = 1000;
export const CLOSE_LEAVING_REASON = 'Leaving room';
export const CLOSE_REPLACED = 4001;
export const SOCKET_CONNECTING = 0;
export const SOCKET_OPEN = 1;
export const DEVICES_KEY = 'velmo-media-devices';

export const TEXT = {
  micUnavailable: 'Microphone unavailable. Joining as listen-only; check site permissions.',
  joinFailed: "Couldn't join voice: ",
  moved: 'Voice moved to another tab or device.',
  speakerUnavailable: 'Selected speaker unavailable; using system default',
};

// One ICE server entry naming both public STUN servers of the setting.
export function defaultIceServers(urls) {
  return [{ urls: [...urls] }];
}

export const roomsPath = (spaceId) => `/v1/spaces/${pathId(spaceId)}/voice-rooms`;

export const reconnectDelay = (attempt) => RECONNECT_DELAYS_MS[Math.min(attempt, RECONNECT_DELAYS_MS.length) - 1];

// `stream-meta` as the engine keeps it: a label of at most 80 characters and a
// start that is a real moment or nothing.
export function readStreamMeta(frame) {
  const active = Boolean(frame.active);
  const label = typeof frame.label === 'string' ? frame.label.slice(0, LABEL_LIMIT) : null;
  const startedAt = typeof frame.startedAt === 'number' && Number.isFinite(frame.startedAt) && frame.startedAt !== 0 ? frame.startedAt : null;
  return { active, label, startedAt };
}

// Whole seconds since `start` as mm:ss, with unpadded hours in front from one hour on.
export function elapsedText(start, now) {
  const total = Math.max(0, Math.floor((now - start) / 1000));
  const pad = (n) => String(n).padStart(2, '0');
  const hours = Math.floor(total / 3600);
  const rest = `${pad(Math.floor((total % 3600) / 60))}:${pad(total % 60)}`;
  return hours > 0 ? `${hours}:${rest}` : rest;
}

// Categories that only repeat what the card's heading says get no heading.
export function categoryHeadingShown(name) {
  const plain = String(name).trim().toLowerCase();
  return plain !== 'voice' && plain !== 'voice channels';
}

export const memberCountText = (n) => `${n}${n === 1 ? ' member' : ' members'} currently connected`;

// The roster's start of a room: the earliest join among its people; the own
// call's start stands in when nobody in it carries one.
export function roomStart(room, joinedRoomId, joinedAt) {
  const times = (room.participants || []).map((p) => p.joinedAt).filter((t) => typeof t === 'number' && Number.isFinite(t));
  if (times.length > 0) return Math.min(...times);
  return room.id === joinedRoomId && joinedAt ? joinedAt : null;
}

// Roster entries by user id; a repeated id takes the later entry's data in the earlier one's place.
export function uniquePeople(participants) {
  const byId = new Map();
  for (const p of participants || []) byId.set(p.id, p);
  return [...byId.values()];
}

export const initial = (name) => (name ? Array.from(String(name))[0].toUpperCase() : '?');

export function readDeviceChoice(raw) {
  try {
    const parsed = JSON.parse(raw ?? '{}');
    return parsed && typeof parsed === 'object' ? parsed : {};
  } catch {
    return {};
  }
}

export function microphoneConstraints(choice) {
  const audio = { echoCancellation: true, noiseSuppression: true, autoGainControl: true };
  if (choice.input) audio.deviceId = { ideal: choice.input };
  return { audio, video: false };
}

// The slot of a remote track from its transceiver: of the audio ones, the
// second carries screen audio; of the video ones, the first the camera.
export function trackRole(transceivers, transceiver, kind) {
  const same = transceivers.filter((t) => t.receiver?.track?.kind === kind);
  const at = same.indexOf(transceiver);
  if (kind === 'audio') return at === 1 ? 'screenAudio' : 'voice';
  return at === 0 ? 'camera' : 'screen';
}

// One peer's row from its statistics report (a list of entries).
export function readPeerStats(entries) {
  const byId = new Map(entries.map((e) => [e.id, e]));
  const row = { route: 'Not established', roundTripMs: null, packetsLost: 0, packetsReceived: 0, video: [] };
  let pair = null;
  for (const e of entries) {
    if (e.type === 'transport' && e.selectedCandidatePairId && byId.has(e.selectedCandidatePairId)) pair = byId.get(e.selectedCandidatePairId);
  }
  if (!pair) {
    for (const e of entries) if (e.type === 'candidate-pair' && e.state === 'succeeded' && e.nominated) pair = e;
  }
  if (pair) {
    const relayed = [pair.localCandidateId, pair.remoteCandidateId].some((id) => byId.get(id)?.candidateType === 'relay');
    row.route = relayed ? 'Relayed' : 'Direct';
    const rtt = pair.currentRoundTripTime * 1000;
    if (Number.isFinite(rtt)) row.roundTripMs = Math.round(rtt);
  }
  for (const e of entries) {
    if (e.type !== 'inbound-rtp') continue;
    row.packetsLost += Math.max(0, Number(e.packetsLost) || 0);
    row.packetsReceived += Number(e.packetsReceived) || 0;
    if (e.kind === 'video' && e.frameWidth) {
      row.video.push({ width: e.frameWidth, height: e.frameHeight, fps: Number.isFinite(e.framesPerSecond) ? e.framesPerSecond : null });
    }
  }
  return row;
}

export function relayLine(record) {
  if (record.relayConfigured) return 'Relay available';
  return `Relay ${record.relayStatus === 'not-configured' ? 'not configured' : 'temporarily unavailable'}`;
}

export const networkLine = (record) => (record.online ? `Network available · ${record.signaling}` : 'Offline');

export function peerLine(row) {
  const rtt = row.roundTripMs === null ? 'unavailable' : `${row.roundTripMs} ms`;
  let line = `${row.route} · ${row.connection} · RTT ${rtt} · Packets lost ${row.packetsLost} / ${row.packetsLost + row.packetsReceived}`;
  if (row.video.length > 0) {
    line += ` · Video ${row.video.map((v) => `${v.width}×${v.height}${v.fps === null ? '' : ` at ${v.fps} FPS`}`).join(', ')}`;
  }
  return line;
}

// One outgoing screen-share entry of the adaptive controller's status.
export function adaptiveLine(entry) {
  const mbps = Math.round((entry.bitrate / 1e6) * 10) / 10;
  const rate = entry.bitrate > 0 ? `${Number.isInteger(mbps) ? mbps : mbps.toFixed(1)} Mbps` : 'Browser managed';
  let line = `${String(entry.peerId ?? '').slice(0, 8)} · ${rate}`;
  if (entry.fps) line += ` · max ${entry.fps} FPS`;
  if (entry.tier) line += ` · ${entry.tier}`;
  const reason = entry.network?.qualityLimitationReason;
  if (reason) line += ` · encoder: ${reason}`;
  const loss = entry.network?.remoteFractionLost;
  if (Number.isFinite(loss)) line += ` · reported loss ${Math.round(loss * 100)}%`;
  if (entry.error) line += ' · browser controls unavailable';
  return line;
}

// ---- camera and screen sharing ------------------------------------------

export const SHARE_KEY = 'velmo-share-quality';
export const SHARE_MODES = ['gaming', 'detail'];

export const CAPTURE_TEXT = {
  cameraOutsideDirect: 'Join a direct call before enabling video',
  cameraUnsupported: 'Camera access is not supported by this browser',
  cameraDenied: 'Camera permission was denied or dismissed',
  cameraUnavailable: 'Camera unavailable: ',
  shareOutsideCall: 'Join a call or voice room first',
  shareNotJoined: 'Join a voice room first',
  shareUnsupported: "Your browser doesn't support screen capture",
  shareEnded: 'Voice connection ended',
  pickerRefused: 'Screen selection cancelled or not permitted',
};

// The profile used when the adaptive module is missing.
export const FALLBACK_PROFILE = { width: 1920, height: 1080, fps: 30, bitrate: 4000000 };

// A refusal that the browser gives for a denied permission or a cancelled picker.
export const isRefusal = (error) => error?.name === 'NotAllowedError' || error?.name === 'PermissionDeniedError';

const SURFACE_NAMES = { browser: 'Browser tab', window: 'Application window', monitor: 'Entire screen' };

// The label others see: no control characters and no angle brackets, at most
// 80 characters; an empty one names the captured surface instead.
export function shareLabel(raw, surface) {
  // eslint-disable-next-line no-control-regex
  const clean = String(raw ?? '').replace(/[\u0000-\u001f\u007f<>]/g, '').trim().slice(0, LABEL_LIMIT);
  if (clean) return clean;
  return Object.prototype.hasOwnProperty.call(SURFACE_NAMES, surface) ? SURFACE_NAMES[surface] : 'Screen share';
}

// The stored share choices over the current ones: only a known mode and a
// preset the table has are taken; unreadable text changes nothing.
export function readShareChoices(text, presets, current) {
  const choices = { ...current };
  let stored;
  try {
    stored = JSON.parse(text ?? 'null');
  } catch {
    return choices;
  }
  if (!stored || typeof stored !== 'object') return choices;
  if (SHARE_MODES.includes(stored.mode)) choices.mode = stored.mode;
  if (typeof stored.quality === 'string' && Object.prototype.hasOwnProperty.call(presets || {}, stored.quality)) choices.quality = stored.quality;
  return choices;
}

export function cameraConstraints(choice) {
  const video = { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } };
  if (choice.camera) video.deviceId = { ideal: choice.camera };
  return { video, audio: false };
}

export function displayConstraints(fps) {
  return {
    video: { frameRate: { ideal: fps, max: fps }, displaySurface: 'monitor' },
    audio: true,
    systemAudio: 'include',
    surfaceSwitching: 'include',
  };
}

export const contentHint = (mode) => (mode === 'detail' ? 'detail' : 'motion');
