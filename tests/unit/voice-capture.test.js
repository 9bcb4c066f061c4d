// The camera and the screen share on the fake engine: which slots carry what,
// which frames go out in which order, and what each stop leaves behind.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createCapture } from '../../web/beta/voice-src/capture.js';
import { shareLabel, readShareChoices } from '../../web/beta/voice-src/rules.js';
import { settle } from './fake-live.js';
import { joined } from './voice-engine-fake.js';

const DIRECT = { id: 'g1', name: 'Ann & Ben', direct: true };

class FakeTrack {
  constructor(kind, settings = {}) {
    this.kind = kind;
    this.settings = settings;
    this.listeners = {};
    this.stopped = false;
  }
  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  removeEventListener(type, fn) { this.listeners[type] = (this.listeners[type] || []).filter((f) => f !== fn); }
  getSettings() { return this.settings; }
  async applyConstraints(c) { this.constraints = c; }
  stop() { this.stopped = true; }
  end() { for (const fn of this.listeners.ended || []) fn(); }
}

const stream = (...tracks) => ({
  getTracks: () => tracks,
  getVideoTracks: () => tracks.filter((x) => x.kind === 'video'),
  getAudioTracks: () => tracks.filter((x) => x.kind === 'audio'),
});

// A joined engine with one peer and the capture module over it.
async function withCapture({ direct = false, display = null, camera = null } = {}) {
  const adaptive = [];
  const t = await joined({ adaptive: { start: () => adaptive.push('start'), stop: () => adaptive.push('stop') } }, direct ? DIRECT : undefined);
  t.adaptive = adaptive;
  // We are the newcomer: the peer gets our four slots.
  t.socket().receive({ type: 'participants', participants: [{ peerId: 'p2', name: 'Ben' }] });
  await settle();
  t.peer = t.call.peers.get('p2');
  t.slots = () => ['audioSender', 'streamAudioSender', 'cameraSender', 'videoSender'].map((s) => t.peer[s]?.track ?? null);
  t.profiles = [];
  t.capture = createCapture(t.session, {
    getUserMedia: async () => (camera ? camera() : stream(new FakeTrack('video'))),
    getDisplayMedia: async (constraints) => {
      t.displayAsked = constraints;
      return display();
    },
    deviceChoice: () => ({ camera: 'cam-2' }),
    adaptiveModule: () => ({ getProfile: (...args) => { t.profiles.push(args); return { fps: 45 }; } }),
    direct: () => null,
    toast: (text) => t.toasts.push(text),
    now: () => 1234,
    redraw: () => {},
  });
  t.frames = () => t.socket().sent.map((f) => f.type).filter((type) => ['screen-state', 'stream-meta', 'camera-state'].includes(type));
  return t;
}

test('a share fills slots 2 and 4 without an offer, sends screen-state then stream-meta, and a stop reverses both', async () => {
  const screen = new FakeTrack('video', { displaySurface: 'window' });
  const sound = new FakeTrack('audio');
  const t = await withCapture({ display: () => stream(screen, sound) });
  t.call.quality = '1440p45';
  const offers = t.pcs[0].offers;
  t.socket().sent.length = 0;
  await t.capture.startShare('  <b>Game</b>\u0007 ');
  await settle();
  assert.deepEqual(t.slots(), [t.mic, sound, null, screen]);
  assert.equal(t.pcs[0].offers, offers, 'no new offer');
  assert.deepEqual(t.profiles, [['1440p45', 'gaming', null, 1]]);
  assert.deepEqual(t.displayAsked.video.frameRate, { ideal: 45, max: 45 });
  assert.equal(screen.contentHint, 'motion');
  assert.deepEqual(t.adaptive, ['start']);
  assert.deepEqual(t.frames(), ['screen-state', 'stream-meta']);
  assert.deepEqual(t.socket().sent.find((f) => f.type === 'stream-meta'), { type: 'stream-meta', active: true, label: 'bGame/b', startedAt: 1234 });

  t.socket().sent.length = 0;
  await t.capture.stopSharing();
  await settle();
  assert.deepEqual(t.frames(), ['stream-meta', 'screen-state']);
  assert.deepEqual(t.socket().sent.map((f) => f.type === 'screen-state' ? f.value : f.active), [false, false]);
  assert.deepEqual(t.slots(), [t.mic, null, null, null], 'slot 1 carries the microphone again');
  assert.ok(screen.stopped && sound.stopped);
  assert.deepEqual(t.adaptive, ['start', 'stop']);
  assert.equal(t.call.streamLabel, null);
});

test('the encoder starts only once the screen slot carries the capture; a share stopped before that never starts it', async () => {
  // A browser's sender takes its new track only when the replacement settles.
  const screen = new FakeTrack('video');
  const t = await withCapture({ display: () => stream(screen) });
  const sender = t.peer.videoSender;
  sender.replaceTrack = async function later(track) { await settle(); this.track = track; };
  const carried = [];
  t.session.adaptive.start = () => carried.push(sender.track);
  await t.capture.startShare('');
  assert.deepEqual(carried, [], 'the share is under way before the slot settles');
  await settle();
  assert.deepEqual(carried, [screen]);

  await t.capture.stopSharing();
  await settle();
  await t.capture.startShare('');
  await t.capture.stopSharing();
  await settle();
  assert.deepEqual(carried, [screen], 'no second start');
});

test('the browser\'s stop control sends both frames; leaving the call sends neither and stops the capture', async () => {
  const first = new FakeTrack('video');
  const t = await withCapture({ display: () => stream(first) });
  await t.capture.startShare('');
  assert.equal(t.call.streamLabel, 'Screen share');
  assert.equal(t.slots()[1], null, 'no shared audio leaves slot 2 empty');
  t.socket().sent.length = 0;
  first.end();
  assert.deepEqual(t.frames(), ['stream-meta', 'screen-state']);

  const second = new FakeTrack('video');
  const again = await withCapture({ display: () => stream(second) });
  await again.capture.startShare('Demo');
  const socket = again.socket();
  socket.sent.length = 0;
  await again.session.leave();
  assert.deepEqual(socket.sent.filter((f) => f.type === 'screen-state' || f.type === 'stream-meta'), []);
  assert.equal(second.stopped, true);
  assert.equal(again.call.screenTrack, null);
  assert.ok(again.adaptive.includes('stop'), 'the encoder stops with the session');
});

test('a capture that arrives after the call ended is stopped and fails with "Voice connection ended"; outside a call nothing is asked', async () => {
  const screen = new FakeTrack('video');
  let release;
  const t = await withCapture({ display: () => new Promise((resolve) => { release = () => resolve(stream(screen)); }) });
  const started = t.capture.startShare('x');
  await settle();
  await t.session.leave();
  release();
  await assert.rejects(started, { message: 'Voice connection ended' });
  assert.equal(screen.stopped, true);
  await assert.rejects(t.capture.startShare('x'), { message: 'Join a voice room first' });
});

test('camera: refused outside a direct call; on and off through slot 3; off works during a reconnect and when the device goes away', async () => {
  const server = await withCapture();
  await server.capture.toggleCamera();
  assert.deepEqual(server.toasts, ['Join a direct call before enabling video']);
  assert.equal(server.call.cameraTrack, null);

  const cams = [];
  const t = await withCapture({ direct: true, camera: () => { const c = new FakeTrack('video'); cams.push(c); return stream(c); } });
  const offers = t.pcs[0].offers;
  await t.capture.toggleCamera();
  await settle();
  assert.equal(t.slots()[2], cams[0]);
  assert.equal(t.pcs[0].offers, offers);
  assert.deepEqual(t.socket().sent.filter((f) => f.type === 'camera-state').map((f) => f.value), [true]);

  // A reconnect is under way: the camera still turns off, silently.
  const downSocket = t.socket();
  downSocket.drop();
  await t.capture.toggleCamera();
  assert.equal(cams[0].stopped, true);
  assert.equal(t.call.cameraTrack, null);
  assert.deepEqual(t.toasts, []);
  // ...but it cannot be turned on until the socket is back.
  await t.capture.toggleCamera();
  assert.deepEqual(t.toasts, ['Join a direct call before enabling video']);

  await t.clock.advance(1000);
  t.socket().open();
  await settle();
  await t.capture.toggleCamera();
  assert.equal(cams.length, 2);
  cams[1].end(); // unplugged
  assert.equal(t.call.cameraTrack, null);
  assert.equal(cams[1].stopped, true);
  const cameraFrames = (socket) => socket.sent.filter((f) => f.type === 'camera-state').map((f) => f.value);
  assert.deepEqual(cameraFrames(downSocket), [true], 'the frame of the off switch is dropped while the socket is down');
  assert.deepEqual(cameraFrames(t.socket()), [true, false]);
});

test('camera refusals: a permission denial and any other failure toast apart', async () => {
  for (const [error, text] of [
    [new Error('denied'), 'Camera unavailable: denied'],
    [Object.assign(new Error('no'), { name: 'NotAllowedError' }), 'Camera permission was denied or dismissed'],
  ]) {
    const t = await withCapture({ direct: true, camera: () => { throw error; } });
    await t.capture.toggleCamera();
    assert.deepEqual(t.toasts, [text]);
    assert.equal(t.call.cameraTrack, null);
  }
});

test('share label and stored choices', () => {
  for (const [raw, surface, label] of [
    ['<b>Game</b>', 'monitor', 'bGame/b'],
    ['  \u0000\u001f\u007f ', 'window', 'Application window'],
    ['', 'browser', 'Browser tab'],
    ['', 'monitor', 'Entire screen'],
    ['', undefined, 'Screen share'],
    ['x'.repeat(100), 'monitor', 'x'.repeat(80)],
    ['Tab\tname', 'monitor', 'Tabname'],
  ]) assert.equal(shareLabel(raw, surface), label, JSON.stringify(raw));

  const presets = { auto: {}, '720p30': {} };
  const current = { mode: 'gaming', quality: 'auto' };
  assert.deepEqual(readShareChoices('{"mode":"detail","quality":"720p30"}', presets, current), { mode: 'detail', quality: '720p30' });
  assert.deepEqual(readShareChoices('{"mode":"cinema","quality":"8k"}', presets, current), current, 'unknown values leave the current ones');
  assert.deepEqual(readShareChoices('{"quality":"toString"}', presets, current), current);
  assert.deepEqual(readShareChoices('not json', presets, current), current);
  assert.deepEqual(readShareChoices(null, presets, current), current);
});
