// Speaking detection on a fake audio graph: the analyser returns samples of
// a chosen loudness, the clock moves 110 ms per pass, and the reports the
// scene module would get are recorded.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPageScript } from './features-load.js';

const { createVoiceActivity, readLevel } = loadPageScript('voice-activity.js');

// 512 bytes whose RMS is `rms`: a square wave of the smallest amplitude that
// reaches it, over just enough of the buffer.
function samplesOf(rms, into) {
  into.fill(128);
  if (rms <= 0) return;
  const amplitude = Math.ceil(rms * 128);
  const count = Math.round(into.length * ((rms * 128) / amplitude) ** 2);
  for (let i = 0; i < count; i += 1) into[i] = 128 + (i % 2 ? amplitude : -amplitude);
}

function fakeWorld({ audio = true, failGraph = false } = {}) {
  const world = { reports: [], cleared: 0, now: 0, timers: new Map(), warnings: [], contexts: [] };
  let nextTimer = 1;
  let lastTrack = null;
  // The analyser made for a source reads the loudness of that source's track.
  class FakeContext {
    constructor() { this.state = 'running'; world.contexts.push(this); }
    resume() { this.state = 'running'; return Promise.resolve(); }
    close() { this.state = 'closed'; return Promise.resolve(); }
    createMediaStreamSource() {
      if (failGraph) throw new Error('no graph');
      return { connect() {}, disconnect() {} };
    }
    createAnalyser() {
      const track = lastTrack;
      return { disconnect() {}, getByteTimeDomainData: (into) => samplesOf(track.rms, into) };
    }
  }
  world.env = {
    now: () => world.now,
    setInterval: (fn, ms) => { const id = nextTimer++; world.timers.set(id, { fn, ms }); return id; },
    clearInterval: (id) => world.timers.delete(id),
    AudioContext: audio ? FakeContext : undefined,
    MediaStream: class { constructor([track]) { lastTrack = track; } },
    spaces: () => ({ activity: (key, talking, level) => world.reports.push([key, talking, level]), clear: () => { world.cleared += 1; } }),
    warn: (...args) => world.warnings.push(args),
  };
  world.va = createVoiceActivity(world.env);
  // A track whose loudness the test sets.
  world.track = (rms = 0) => ({ kind: 'audio', readyState: 'live', enabled: true, muted: false, rms });
  world.pass = (count = 1) => {
    for (let i = 0; i < count; i += 1) {
      world.now += 110;
      for (const { fn, ms } of [...world.timers.values()]) { assert.equal(ms, 110); fn(); }
    }
  };
  world.take = () => world.reports.splice(0);
  return world;
}

test('the level rule: floor drift, gate bounds, hold and level', () => {
  const entry = () => ({ noise: 0.006, lastActive: -10000, suppressed: false });
  const cases = [
    ['silence from the start reads the minimum gate', [0], { gate: 0.024, speaking: false, level: 0 }],
    ['one loud sample speaks at once', [0.2], { gate: 0.024, speaking: true, level: 1 }],
    ['the level grows between the gate and gate + 0.17', [0.024 + 0.085], { speaking: true, level: 0.5 }],
  ];
  for (const [label, series, expected] of cases) {
    const e = entry();
    let out;
    series.forEach((rms, i) => { out = readLevel(e, rms, i * 110); });
    for (const [field, value] of Object.entries(expected)) {
      if (typeof value === 'number') assert.ok(Math.abs(out[field] - value) < 1e-9, `${label}: ${field} ${out[field]}`);
      else assert.equal(out[field], value, `${label}: ${field}`);
    }
  }

  // A steady hiss just under 0.027 draws the floor up; the gate settles near
  // 3.5 times it and never passes 0.0945.
  const hiss = entry();
  let last;
  for (let i = 0; i < 2000; i += 1) last = readLevel(hiss, 0.02699, i * 110);
  assert.ok(last.gate > 0.0944 && last.gate <= 0.0945, `gate ${last.gate}`);
  assert.equal(last.speaking, false);
  // Loud sound never moves the floor.
  const loud = entry();
  for (let i = 0; i < 100; i += 1) readLevel(loud, 0.3, i * 110);
  assert.equal(loud.noise, 0.006);
  // A muted track's zeros let the floor decay, so after unmuting the gate is back at its minimum.
  for (let i = 0; i < 500; i += 1) last = readLevel(hiss, 0, 220000 + i * 110);
  assert.equal(last.gate, 0.024);

  // The hold: speaking for 330 ms after the last loud sample, not at 330.
  const held = entry();
  readLevel(held, 0.2, 1000);
  assert.equal(readLevel(held, 0, 1329).speaking, true);
  assert.equal(readLevel(held, 0, 1330).speaking, false);
  const quiet = readLevel(held, 0, 1200);
  assert.equal(quiet.level, 0, 'the level drops to 0 during the hold');
});

test('reports: on a change of speaking, or a level step above 0.09; hiss stops being speech', () => {
  const world = fakeWorld();
  const track = world.track(0);
  assert.equal(world.va.watch('self', track), true);
  assert.deepEqual(world.take(), [['self', false, 0]], 'watching first forgets the key');

  track.rms = 0.2;
  world.pass();
  assert.deepEqual(world.take(), [['self', true, 1]]);
  world.pass(2);
  assert.deepEqual(world.take(), [], 'no change, no report');
  track.rms = 0;
  world.pass(2);
  assert.deepEqual(world.take().map(([k, t]) => [k, t]), [['self', true]], 'the level falls within the hold');
  world.pass();
  assert.deepEqual(world.take(), [['self', false, 0]], 'the hold ends after 330 ms');

  // A hiss between the minimum gate and 0.027 counts as speech at first,
  // then the floor catches up and it is silent again.
  track.rms = 0.0258;
  world.pass();
  assert.equal(world.take()[0][1], true);
  world.pass(40);
  assert.equal(world.reports.at(-1)[1], false);
  world.take();
  world.pass(40);
  assert.deepEqual(world.take(), []);
});

test('suppress, forget, ended tracks, clear and failures', () => {
  const world = fakeWorld();
  const tracks = {};
  for (const key of ['self', 'peer-1']) { tracks[key] = world.track(0.2); world.va.watch(key, tracks[key]); }
  world.pass();
  world.take();

  world.va.suppress('peer-1', true);
  assert.deepEqual(world.take(), [['peer-1', false, 0]], 'suppressing a speaker reports silence at once');
  world.pass(5);
  assert.deepEqual(world.take(), [], 'a suppressed key is never speaking, sound or not');
  world.va.suppress('nobody', true);
  assert.deepEqual(world.va.getState().keys, ['self', 'peer-1']);

  tracks.self.enabled = false;
  world.pass(4);
  assert.deepEqual(world.take(), [['self', true, 0], ['self', false, 0]], 'a disabled microphone reads as silence: the level drops, then the hold ends');

  tracks.self.readyState = 'ended';
  world.pass();
  assert.deepEqual(world.take(), [['self', false, 0]]);
  assert.deepEqual(world.va.getState().keys, ['peer-1'], 'an ended track is forgotten at the next pass');

  for (const [label, bad] of [['nothing', null], ['video', { ...world.track(), kind: 'video' }], ['ended', { ...world.track(), readyState: 'ended' }]]) {
    world.va.watch('peer-1', world.track(0.2));
    world.take();
    assert.equal(world.va.watch('peer-1', bad), false, label);
    assert.deepEqual(world.take(), [['peer-1', false, 0]], `${label}: the earlier entry is gone`);
  }
  assert.equal(world.timers.size, 0, 'the timer stops with the last key');

  world.va.watch('self', world.track(0.2));
  world.va.clear();
  assert.deepEqual(world.va.getState(), { active: 0, context: 'none', keys: [] });
  assert.equal(world.cleared, 1);
  assert.equal(world.contexts.at(-1).state, 'closed');
  const before = world.contexts.length;
  world.va.watch('self', world.track(0.2));
  assert.equal(world.contexts.length, before + 1, 'the next watch makes a new context');

  const noAudio = fakeWorld({ audio: false });
  assert.equal(noAudio.va.watch('self', noAudio.track(0.5)), false);
  noAudio.pass(3);
  assert.deepEqual(noAudio.reports.filter(([, t]) => t), [], 'never reported speaking');
  const broken = fakeWorld({ failGraph: true });
  assert.equal(broken.va.watch('self', broken.track(0.5)), false);
  assert.equal(broken.warnings[0][0], 'Voice activity unavailable');
});
