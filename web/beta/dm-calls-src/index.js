// Direct calls: one-to-one voice and video calls in a direct conversation,
// rung through the per-user notify socket, announced and controlled in a
// small floating panel, carried by the call engine. Publishes
// window.VelmoDirectCalls; the core and the engine are looked up when used.
import { createCalls } from './calls.js';
import { createNotifySocket } from './notify-socket.js';
import { livePage } from '../free-src/live-page.js';
import { buildElements, drawPanel, showStartButtons } from './panel.js';

const core = () => window.VelmoConnected || null;
const voice = () => window.VelmoVoice || null;
const warn = (...args) => console.warn(...args);
const engineCall = (member, ...args) => {
  const engine = voice();
  return engine && typeof engine[member] === 'function' ? engine[member](...args) : undefined;
};

const permission = () => (typeof window.Notification === 'function' ? window.Notification.permission : 'unsupported');

function notify({ title, body, tag }) {
  try {
    const notice = new window.Notification(title, { body, tag });
    notice.onclick = () => {
      window.focus();
      notice.close();
    };
  } catch (error) {
    warn('Velmo call event:', error);
  }
}

let calls = null;

const actions = {
  answer: () => calls.answer(),
  decline: () => calls.decline(),
  cancel: () => calls.hangup(),
  end: () => calls.hangup(),
  join: () => calls.joinAccepted(),
  mute: () => { engineCall('toggleMute'); calls.redraw(); },
  deafen: () => { engineCall('toggleDeafen'); calls.redraw(); },
  camera: async () => {
    try { await engineCall('toggleCamera'); } catch (error) { warn('Velmo camera:', error); }
    calls.redraw();
  },
  share: () => engineCall('openShareSettings'),
  stopShare: () => engineCall('stopSharing'),
  open: () => calls.openConversation(),
  alerts: async () => {
    try { await window.Notification.requestPermission(); } catch { /* the answer is read from the permission */ }
    calls.redraw();
  },
  connection: () => engineCall('showDiagnostics'),
};

calls = createCalls({
  api: core,
  voice,
  now: () => Date.now(),
  setInterval: (fn, ms) => window.setInterval(fn, ms),
  clearInterval: (id) => window.clearInterval(id),
  roomViewOpen: () => Boolean(document.getElementById('appView')?.classList.contains('velmo-voice-view-active')),
  permission,
  pageHidden: () => document.visibilityState === 'hidden',
  notify,
  draw: (view) => drawPanel(view, actions),
  warn,
});

const socket = createNotifySocket({
  api: core,
  running: () => calls.running(),
  ...livePage(core),
  onOpen: () => calls.refreshCalls(),
  onFrame: (frame) => calls.handleFrame(frame),
  warn,
});

const build = () => buildElements({ onStart: (mode) => calls.start(mode) });

function onRoomChange() {
  showStartButtons(Boolean(core()?.getState().room?.is_direct));
  calls.redraw();
}

function onLogin() {
  calls.begin();
  build();
  onRoomChange();
  calls.refreshCalls();
  socket.connect();
}

function onLogout() {
  calls.end();
  socket.stop();
}

// A session that ends without sign-out (a refused token) stops the socket
// and forgets the call as sign-out does.
document.addEventListener('velmo:session', (event) => {
  if (event.detail?.signedIn === false) onLogout();
});

window.VelmoDirectCalls = {
  onLogin,
  onLogout,
  onRoomChange,
  onMediaState: () => calls.redraw(),
  onVoiceLeft: (groupId) => calls.voiceEnded(groupId),
  onVoiceDropped: (groupId) => calls.voiceEnded(groupId),
  getCurrent: () => calls.getCurrent(),
  refreshCalls: () => calls.refreshCalls(),
  start: (mode) => calls.start(mode),
  hangup: (fromVoice = false) => calls.hangup(fromVoice),
};

build();
if (core()?.getState().me) onLogin();
