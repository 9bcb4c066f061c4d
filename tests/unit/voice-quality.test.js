// Adaptive screen-share quality: profiles, the encoding tiers, reading
// statistics, and the controller's steps with scripted statistics and
// senders that accept or refuse parameters.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPageScript } from './features-load.js';

const { getProfile, chooseEncoding, newAdaptiveController, readStats } = loadPageScript('voice-quality.js');

const track = (settings) => ({ getSettings: () => settings });

test('profiles: scale, fps and per-viewer targets', () => {
  const cases = [
    // [quality, mode, capture settings, viewers] -> expected fields
    [['1080p30', 'gaming', { width: 3840, height: 2160 }, 1], { scale: 2, fps: 30, targetBitrate: 4800000 }],
    [['1440p60', 'gaming', { width: 5120, height: 1440 }, 1], { scale: 2 }],
    [['1080p60', 'gaming', { width: 800, height: 600 }, 1], { scale: 1 }],
    [['1080p60', 'gaming', { frameRate: 5 }, 1], { fps: 12 }],
    [['source', 'gaming', { frameRate: 24 }, 1], { fps: 24 }],
    [['nonsense', 'detail', null, 1], { width: 1920, height: 1080, fps: 30, targetBitrate: 4200000 }],
    [['auto', 'gaming', null, 1], { width: 1280, fps: 60, targetBitrate: 3400000 }],
    [['1440p45', 'gaming', null, 2], { targetBitrate: 5760000 }],
    [['1440p45', 'gaming', null, 3], { targetBitrate: 4240000 }],
    [['1440p45', 'gaming', null, 7], { targetBitrate: 3360000 }],
    [['720p30', 'gaming', null, 4], { targetBitrate: 1050000 }],
    [['720p30', 'gaming', null, 0], { targetBitrate: 2500000 }],
  ];
  for (const [[quality, mode, settings, viewers], expected] of cases) {
    const profile = getProfile(quality, mode, settings ? track(settings) : null, viewers);
    for (const [field, value] of Object.entries(expected)) assert.equal(profile[field], value, `${quality} ${JSON.stringify(settings)} x${viewers}: ${field}`);
  }
  assert.equal(getProfile('720p30', 'gaming', null, 4).targetBitrate, 1050000);
  assert.equal(getProfile('720p30', 'gaming', null, 9).targetBitrate, 1050000, 'never below the floor either');
});

test('encoding tiers: the 1440p45 ladder by audience and mode, and the relative rule of the others', () => {
  for (const [viewers, mode, tier] of [[1, 'gaming', '1440p45'], [2, 'gaming', '1440p30'], [3, 'gaming', '1080p45'], [3, 'detail', '1080p30'], [4, 'gaming', '1080p30']]) {
    const profile = getProfile('1440p45', mode, null, viewers);
    assert.equal(chooseEncoding('1440p45', profile, profile.targetBitrate, mode).tier, tier, `${viewers} viewers, ${mode}`);
  }
  const slow = getProfile('1440p45', 'gaming', track({ frameRate: 24 }), 1);
  assert.deepEqual(chooseEncoding('1440p45', slow, 8000000, 'gaming'), { fps: 24, scale: 1, tier: '1440p24' });
  assert.deepEqual(chooseEncoding('1440p45', slow, 1000000, 'gaming'), { fps: 24, scale: 2, tier: '720p24' });

  const profile = getProfile('1080p60', 'gaming', null, 1); // target 6,600,000
  for (const [relative, fps, scale] of [[1, 60, 1], [0.84, 60, 1.2], [0.79, 30, 1.2], [0.6, 30, 1.5], [0.47, 24, 1.5], [0.42, 24, 2]]) {
    assert.deepEqual(chooseEncoding('1080p60', profile, relative * 6600000), { fps, scale, tier: null }, `relative ${relative}`);
  }
});

test('readStats takes maps, lists and plain objects; the last video sample wins; missing values stay null', () => {
  const records = [
    { type: 'outbound-rtp', kind: 'video', qualityLimitationReason: '', framesPerSecond: 10, bytesSent: 5, frameWidth: 640, frameHeight: 360 },
    { type: 'outbound-rtp', mediaType: 'video', qualityLimitationReason: 'bandwidth', framesPerSecond: 30 },
    { type: 'outbound-rtp', kind: 'audio', framesPerSecond: 99 },
    { type: 'candidate-pair', nominated: true, state: 'succeeded', availableOutgoingBitrate: 2e6, currentRoundTripTime: 0.1 },
    { type: 'candidate-pair', nominated: false, state: 'succeeded', availableOutgoingBitrate: 1 },
    { type: 'remote-inbound-rtp', kind: 'video', fractionLost: 0.01, roundTripTime: 'slow' },
  ];
  const expected = {
    hasSample: true, qualityLimitationReason: 'bandwidth', remoteFractionLost: 0.01, rtt: 0.1, availableOutgoingBitrate: 2e6,
    framesPerSecond: 30, frameWidth: 640, frameHeight: 360, bytesSent: 5,
  };
  assert.deepEqual(readStats(new Map(records.map((r, i) => [i, r]))), expected);
  assert.deepEqual(readStats(records), expected);
  assert.deepEqual(readStats(Object.fromEntries(records.map((r, i) => [`r${i}`, r]))), expected);
  assert.equal(readStats([]).hasSample, false);
});

// A viewer whose sender records the parameters it was given and whose
// statistics come from a script, one reading per pass.
function viewer(id, screen, { refuse = 0 } = {}) {
  const sender = {
    track: screen,
    sets: [],
    refusals: refuse,
    getParameters: () => ({ encodings: [{ active: true }] }),
    async setParameters(params) {
      if (sender.refusals === Infinity || (sender.refusals > 0 && 'maxFramerate' in params.encodings[0])) {
        if (sender.refusals !== Infinity) sender.refusals -= 1;
        throw new Error('refused');
      }
      sender.sets.push({ ...params.encodings[0] });
    },
  };
  const peer = { id, name: id.toUpperCase(), videoSender: sender, readings: [], pc: { connectionState: 'connected', getStats: async () => peer.readings.shift() || [] } };
  return peer;
}
const sample = { type: 'outbound-rtp', kind: 'video', qualityLimitationReason: 'none' };
const good = [sample];
const congested = [{ ...sample, qualityLimitationReason: 'bandwidth' }];
const lossy = [sample, { type: 'remote-inbound-rtp', kind: 'video', fractionLost: 0.2 }];

test('the controller: profile, poor and good steps, floor, ceiling, audience changes and closed viewers', async () => {
  const screen = track({ width: 1280, height: 720 });
  const a = viewer('a', screen);
  const peers = [a];
  const updates = [];
  const controller = newAdaptiveController({
    getPeers: () => peers, getTrack: () => screen, getOptions: () => ({ quality: '720p30', mode: 'gaming' }),
    onUpdate: (u) => updates.push(u), setInterval: () => 1, clearInterval: () => {},
  });
  await controller.configureAll();
  assert.deepEqual(a.videoSender.sets, [{ active: true, maxBitrate: 2500000, maxFramerate: 30, scaleResolutionDownBy: 1 }]);
  assert.equal(updates[0].reason, 'profile');

  const pass = async (reading) => { a.readings.push(reading); await controller.tick(); };
  await pass(congested);
  await pass(good);
  await pass(congested);
  assert.equal(a.videoSender.sets.length, 1, 'a poor reading between good ones changes nothing');
  await pass(congested);
  assert.equal(a.videoSender.sets.at(-1).maxBitrate, 1850000, 'two poor readings in a row: -26%');
  assert.equal(updates.at(-1).reason, 'bandwidth');
  for (let i = 0; i < 8; i += 1) await pass(lossy);
  assert.equal(controller.getStatus()[0].bitrate, 850000, 'never below the floor');
  assert.equal(updates.at(-1).reason, 'congestion');

  const steps = [];
  for (let i = 0; i < 40; i += 1) {
    await pass(good);
    steps.push(controller.getStatus()[0].bitrate);
  }
  assert.equal(steps[3], Math.round(850000 * 1.16 + 100000), 'four good readings add 16% and 100,000');
  assert.equal(steps[2], 850000);
  const top = steps.at(-1);
  assert.ok(top >= 0.97 * 2500000 && top <= 2500000, `recovery stops once at 97% of the target, never above it (${top})`);
  assert.equal(steps.indexOf(top) < 30, true, 'and then stays');
  assert.equal(updates.at(-1).reason, 'recovering');

  // A second viewer lowers the target (audience), a closed one is not counted.
  const b = viewer('b', screen);
  const gone = viewer('gone', screen);
  gone.pc.connectionState = 'closed';
  peers.push(b, gone);
  a.readings.push(good);
  b.readings.push(good);
  await controller.tick();
  assert.equal(a.videoSender.sets.at(-1).maxBitrate, 1800000);
  assert.equal(updates.find((u) => u.peerId === 'a' && u.reason === 'audience').viewers, 2);
  assert.equal(gone.videoSender.sets.length, 0);
  const before = a.videoSender.sets.length;
  await controller.configurePeer(a);
  assert.equal(a.videoSender.sets.length, before, 'a setting within the tolerances is skipped');
});

test('a sender that refuses fps and scale still gets the bit rate; one that refuses everything keeps its error and warns once', async () => {
  const screen = track({});
  const half = viewer('half', screen, { refuse: 1 });
  const none = viewer('none', screen, { refuse: Infinity });
  const warnings = [];
  const updates = [];
  const controller = newAdaptiveController({
    getPeers: () => [half, none], getTrack: () => screen, getOptions: () => ({ quality: '1080p30' }),
    onUpdate: (u) => updates.push(u), warn: (...args) => warnings.push(args[0]), setInterval: () => 1, clearInterval: () => {},
  });
  await controller.configureAll();
  await controller.configureAll();
  assert.deepEqual(half.videoSender.sets[0], { active: true, maxBitrate: 3456000 });
  assert.deepEqual(updates[0], { peerId: 'half', name: 'HALF', bitrate: 3456000, fps: null, scale: null, reason: 'profile', viewers: 2 });
  assert.equal(half.videoSender.sets[1].maxFramerate, 30, 'the next setting tries the full change again');
  const status = controller.getStatus().find((s) => s.peerId === 'none');
  assert.equal(status.error, 'refused');
  assert.equal(status.bitrate, undefined);
  assert.deepEqual(warnings, ['Velmo adaptive encoding unavailable']);

  controller.stop();
  assert.deepEqual(controller.getStatus(), []);
  let started = 0;
  const idle = newAdaptiveController({ getPeers: () => [half], getTrack: () => null, setInterval: () => { started += 1; } });
  idle.start();
  assert.equal(started, 0, 'nothing shared, no timer');
});

test('a viewer whose statistics cannot be read sits out the pass; the others are adapted', async () => {
  const screen = track({ width: 1280, height: 720 });
  const broken = viewer('broken', screen);
  broken.pc.getStats = async () => { throw new Error('closed'); };
  const fine = viewer('fine', screen);
  const warnings = [];
  const controller = newAdaptiveController({
    getPeers: () => [broken, fine], getTrack: () => screen, getOptions: () => ({ quality: '720p30', mode: 'gaming' }),
    warn: (...args) => warnings.push(args[0]), setInterval: () => 1, clearInterval: () => {},
  });
  await controller.configureAll();
  const target = fine.videoSender.sets[0].maxBitrate;
  for (let i = 0; i < 2; i += 1) {
    fine.readings.push(congested);
    await controller.tick();
  }
  assert.equal(fine.videoSender.sets.at(-1).maxBitrate, Math.round(target * 0.74));
  assert.equal(broken.videoSender.sets.length, 1, 'only its first setting');
  assert.equal(controller.getStatus().find((s) => s.peerId === 'broken').network, null);
  assert.deepEqual(warnings, []);
});
