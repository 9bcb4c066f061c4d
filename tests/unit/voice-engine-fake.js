// The call engine's stand-in browser for node:test: a voice session on fake
// sockets, fake peer connections and a clock that moves only when told.
import { createVoiceSession } from '../../web/beta/voice-src/session.js';
import { dockStateText } from '../../web/beta/voice-src/dock.js';
import { settle, fakeClock, FakeSocket } from './fake-live.js';

// A peer connection that signals instantly and records what it was given.
export class FakePC {
  constructor(config) {
    this.config = config;
    this.transceivers = [];
    this.signalingState = 'stable';
    this.connectionState = 'new';
    this.remoteDescription = null;
    this.added = [];
    this.restarts = 0;
    this.offers = 0;
  }
  addTransceiver(kind, init) {
    const t = { direction: init.direction, receiver: { track: { kind } }, sender: { track: null, async replaceTrack(track) { this.track = track; } } };
    this.transceivers.push(t);
    return t;
  }
  getTransceivers() { return this.transceivers; }
  async createOffer() { this.offers += 1; return { type: 'offer', sdp: `offer ${this.offers}` }; }
  async createAnswer() { return { type: 'answer', sdp: 'answer' }; }
  async setLocalDescription(d) {
    this.localDescription = d.type === 'rollback' ? null : d;
    if (d.type === 'rollback' && this.signalingState === 'have-remote-offer') this.remoteDescription = null;
    this.signalingState = d.type === 'offer' ? 'have-local-offer' : 'stable';
  }
  async setRemoteDescription(d) {
    this.remoteDescription = d;
    if (d.type === 'offer') {
      // The answering side gets the offered slots.
      for (const kind of ['audio', 'audio', 'video', 'video']) this.addTransceiver(kind, { direction: 'recvonly' });
      this.signalingState = 'have-remote-offer';
    } else this.signalingState = 'stable';
  }
  async addIceCandidate(c) { this.added.push(c); }
  // Like Chromium, a restart asks for a negotiation only from a stable state
  // of a connection negotiated once: not after its first offer was rolled back.
  restartIce() {
    this.restarts += 1;
    if (this.signalingState === 'stable' && this.remoteDescription) queueMicrotask(() => this.onnegotiationneeded?.());
  }
  close() { this.connectionState = 'closed'; }
  setState(state) {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }
}

export const ROOM = { id: 'room-1', name: 'Lounge' };

// `holdTickets` and `holdMicrophone` keep those answers until the test lets
// them go (`t.release('ticket' | 'microphone')`); `t.roster` may answer the
// room lists instead of the empty default.
export function engine({ ticketFailure = null, micFailure = false, direct = null, adaptive = null, activity = null, holdTickets = false, holdMicrophone = false } = {}) {
  const clock = fakeClock();
  const t = {
    clock,
    sockets: [],
    requests: [],
    toasts: [],
    docks: 0,
    views: 0,
    pcs: [],
    media: [],
    cameraStarts: 0,
    ticketFailure,
    roster: null,
    held: { ticket: [], microphone: [] },
  };
  const held = (kind, hold, value) => (hold ? new Promise((resolve) => t.held[kind].push(() => resolve(value))) : value);
  t.release = (kind) => t.held[kind].shift()();
  const core = {
    getState: () => ({ me: { id: 'me' } }),
    toast: (text) => t.toasts.push(text),
    async request(path, method, body) {
      t.requests.push([path, method, body]);
      if (path === '/v1/live/ticket') {
        if (t.ticketFailure) throw new Error(t.ticketFailure);
        return held('ticket', holdTickets, { ticket: `ticket-${t.requests.length}` });
      }
      if (path === '/v1/voice/ice') return { iceServers: [{ urls: 'stun:example.test' }], relayConfigured: false, relayStatus: 'not-configured' };
      return t.roster ? t.roster(path) : { rooms: [] };
    },
  };
  const track = { kind: 'audio', enabled: true, stop() { this.stopped = true; } };
  t.mic = track;
  let shown = null;
  t.session = createVoiceSession({
    api: () => core,
    backendUrl: () => 'https://backend.test',
    openSocket: (url) => {
      const socket = new FakeSocket(url);
      t.sockets.push(socket);
      return socket;
    },
    socketAddress: (base, ticket) => `${base}/v1/live?ticket=${ticket}`,
    parseFrame: (data) => JSON.parse(data),
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    now: clock.now,
    pageShown: () => true,
    online: () => true,
    getUserMedia: async () => {
      if (micFailure) throw new Error('denied');
      return held('microphone', holdMicrophone, { getAudioTracks: () => [track], getTracks: () => [track] });
    },
    deviceChoice: () => ({}),
    newPeerConnection: (config) => {
      const pc = new FakePC(config);
      t.pcs.push(pc);
      return pc;
    },
    media: {
      voice: (peer, tr) => { peer.audio = { muted: false, track: tr }; },
      screenAudio: () => {},
      video: () => {},
      remove: (peer) => t.media.push(['remove', peer.id]),
    },
    stunUrls: ['stun:a.test:3478', 'stun:b.test:19302'],
    activity: () => activity,
    theater: () => null,
    direct: () => direct,
    adaptiveFactory: adaptive ? () => adaptive : undefined,
    startCamera: () => {
      t.cameraStarts += 1;
    },
    ui: {
      drawDock: () => { t.docks += 1; },
      drawList: () => {},
      drawView: () => { t.views += 1; },
      drawTiles: () => {},
      openView: (room) => { shown = room; },
      closeView: () => { shown = null; },
      shownRoom: () => shown,
    },
  });
  t.call = t.session.call;
  t.socket = () => t.sockets[t.sockets.length - 1];
  t.tickets = () => t.requests.filter(([path]) => path === '/v1/live/ticket').length;
  t.sent = (type) => t.sockets.flatMap((s) => s.sent).filter((f) => f.type === type);
  t.dockText = () => dockStateText(t.call);
  return t;
}

export async function joined(options, room = ROOM) {
  const t = engine(options);
  await (room.direct ? t.session.joinDirect(room, 'voice') : t.session.join(room));
  t.socket().open();
  await settle();
  return t;
}
