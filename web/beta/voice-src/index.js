// The call engine: one voice session per page in a server's voice room or a
// direct call's room, over a peer-to-peer mesh signalled on the live socket,
// with its sidebar rooms, room view, dock and connection details. Publishes
// window.VelmoVoice; every partner module is looked up when it is used.
import { STUN_URLS } from '../free-src/config.js';
import { livePage } from '../free-src/live-page.js';
import { createVoiceSession } from './session.js';
import { createMedia, deviceChoice } from './media.js';
import { createRoomView } from './room-view.js';
import { createDock } from './dock.js';
import { createDiagnostics } from './diagnostics.js';
import { createCapture } from './capture.js';
import { createShareDialog } from './share-dialog.js';

const CLOCK_MS = 1000;
const core = () => window.VelmoConnected || null;
const look = (name) => () => window[name] || null;

let view = null;
let dock = null;
let diagnostics = null;
let capture = null;
let shareDialog = null;
const actions = {
  share: () => {
    if (session.call.screenTrack) capture.stopSharing();
    else shareDialog.openShareSettings();
  },
  camera: () => capture.toggleCamera(),
  diagnostics: () => diagnostics.showDiagnostics(),
};

const adaptiveFactory = (() => {
  const adaptive = window.VelmoAdaptiveVideo;
  return adaptive && typeof adaptive.newAdaptiveController === 'function' ? (options) => adaptive.newAdaptiveController(options) : null;
})();

// The engine's changes come in bursts (a join sets off several per peer:
// connection states, four tracks, state frames), so the room view and the
// floating tiles it asks for are drawn at most once per frame.
const due = { view: false, tiles: false };
let drawFrame = null;
function drawSoon(part) {
  due[part] = true;
  if (drawFrame !== null) return;
  drawFrame = requestAnimationFrame(() => {
    drawFrame = null;
    const { view: drawView, tiles: drawTiles } = due;
    due.view = false;
    due.tiles = false;
    if (drawView) view?.drawView();
    if (drawTiles) view?.drawTiles();
  });
}

let media = null;
const session = createVoiceSession({
  api: core,
  ...livePage(core),
  setInterval: (fn, ms) => window.setInterval(fn, ms),
  clearInterval: (id) => window.clearInterval(id),
  now: () => Date.now(),
  pageShown: () => document.visibilityState === 'visible' && !document.getElementById('appView')?.classList.contains('hidden'),
  online: () => navigator.onLine,
  getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
  deviceChoice,
  newPeerConnection: (config) => new RTCPeerConnection(config),
  media: {
    voice: (...args) => media.voice(...args),
    screenAudio: (...args) => media.screenAudio(...args),
    video: (...args) => media.video(...args),
    remove: (...args) => media.remove(...args),
  },
  stunUrls: STUN_URLS,
  activity: look('VelmoVoiceActivity'),
  theater: look('VelmoStreamTheater'),
  direct: look('VelmoDirectCalls'),
  adaptiveFactory,
  startCamera: () => capture.toggleCamera(),
  ui: {
    drawDock: () => dock?.draw(),
    drawList: () => view?.drawList(),
    drawView: () => drawSoon('view'),
    drawTiles: () => drawSoon('tiles'),
    openView: (room, options) => view?.openView(room, options),
    closeView: () => view?.closeView(),
    shownRoom: () => view?.shownRoom() ?? null,
  },
});

media = createMedia(session.call, {
  toast: (text) => core()?.toast?.(text),
  redraw: (parts) => {
    if (parts.view) drawSoon('view');
    if (parts.tiles) drawSoon('tiles');
  },
  theater: look('VelmoStreamTheater'),
});
capture = createCapture(session, {
  getUserMedia: navigator.mediaDevices?.getUserMedia ? (constraints) => navigator.mediaDevices.getUserMedia(constraints) : null,
  getDisplayMedia: navigator.mediaDevices?.getDisplayMedia ? (constraints) => navigator.mediaDevices.getDisplayMedia(constraints) : null,
  deviceChoice,
  adaptiveModule: look('VelmoAdaptiveVideo'),
  direct: look('VelmoDirectCalls'),
  toast: (text) => core()?.toast?.(text),
  now: () => Date.now(),
  redraw: () => {
    dock?.draw();
    drawSoon('tiles');
    drawSoon('view');
  },
});
shareDialog = createShareDialog(session, {
  core,
  presets: () => window.VelmoAdaptiveVideo?.presetLevels ?? null,
  storage: () => window.localStorage,
  startShare: (label) => capture.startShare(label),
});
view = createRoomView({ core, session, actions });
dock = createDock({ session, actions, returnToCall: (always) => view.returnToCall(always) });
diagnostics = createDiagnostics({ core, session, online: () => navigator.onLine });

function buildInterface() {
  if (!view.build()) return;
  dock.build();
  view.drawList();
  dock.draw();
}

async function onLogin() {
  buildInterface();
  await session.onSpace(core()?.getState?.().space ?? null);
}

window.setInterval(() => view.tickClocks(), CLOCK_MS);
window.addEventListener('online', () => { if (session.call.room) session.retryConnection(); });
// A session that ends without sign-out (a refused token) must not leave the
// microphone open or ask for tickets while nobody is signed in.
document.addEventListener('velmo:session', (event) => {
  if (event.detail?.signedIn === false) session.signedOut();
});

window.VelmoVoice = {
  onLogin,
  // Ends the call and forgets the server without asking the backend, whose
  // session is ending.
  onLogout: () => session.signedOut(),
  onSpace: (space) => session.onSpace(space ?? null),
  closeView: () => view.closeView(),
  join: (room) => session.join(room),
  joinDirect: (group, mode) => session.joinDirect(group, mode),
  leave: () => session.leave(),
  focusRoom: (room) => view.openView(room),
  focusActiveCall: () => { if (session.call.room) view.openView(session.call.room); },
  refreshView: () => view.drawView(),
  refreshRosters: () => session.refreshRosters(),
  toggleMute: () => session.toggleMute(),
  toggleDeafen: () => session.toggleDeafen(),
  toggleCamera: () => capture.toggleCamera(),
  openShareSettings: () => shareDialog.openShareSettings(),
  stopSharing: (silent = false) => capture.stopSharing(silent),
  diagnostics: () => diagnostics.diagnostics(),
  showDiagnostics: () => diagnostics.showDiagnostics(),
  retryConnection: () => session.retryConnection(),
  getStatus: () => session.getStatus(),
};

buildInterface();
if (document.getElementById('appView') && !document.getElementById('appView').classList.contains('hidden')) onLogin();
