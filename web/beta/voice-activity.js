// Speaking detection for calls: measures the own microphone and each remote
// voice track and tells the scene module who is speaking, for the visual
// indicators only. The audio graph of a track is source -> analyser and ends
// there, so nothing is ever played twice. Publishes window.VelmoVoiceActivity.
//
// A plain deferred page script; without `window` (node:test) its parts are put
// on `module.exports` instead of being published.
(function (testExports) {
  'use strict';

  const SAMPLE_MS = 110;
  const FFT_SIZE = 512;
  const SMOOTHING = 0.25;
  const START_NOISE = 0.006;
  // Samples quieter than this feed the noise floor; louder ones never do.
  const QUIET_RMS = 0.027;
  const FLOOR_KEEP = 0.985;
  const MIN_GATE = 0.024;
  const GATE_OVER_NOISE = 3.5;
  // Short pauses between words keep the indicator on.
  const HOLD_MS = 330;
  const LEVEL_SPAN = 0.17;
  const LEVEL_REPORT_STEP = 0.09;

  function rmsOf(samples) {
    let sum = 0;
    for (let i = 0; i < samples.length; i += 1) {
      const v = (samples[i] - 128) / 128;
      sum += v * v;
    }
    return samples.length ? Math.sqrt(sum / samples.length) : 0;
  }

  // One pass over one entry with its measured RMS: moves the noise floor and
  // the last loud moment, and answers what the entry reads now.
  function readLevel(entry, rms, now) {
    if (rms < QUIET_RMS) entry.noise = entry.noise * FLOOR_KEEP + rms * (1 - FLOOR_KEEP);
    const gate = Math.max(MIN_GATE, entry.noise * GATE_OVER_NOISE);
    if (!entry.suppressed && rms > gate) entry.lastActive = now;
    const speaking = !entry.suppressed && now - entry.lastActive < HOLD_MS;
    const level = Math.min(1, Math.max(0, (rms - gate) / LEVEL_SPAN));
    return { speaking, level, gate };
  }

  // env: now(), setInterval, clearInterval, AudioContext (constructor or
  // undefined), MediaStream, spaces() -> the scene module or undefined, warn.
  function createVoiceActivity(env) {
    const entries = new Map();
    let context = null;
    let timer = null;

    function report(key, talking, level) {
      const spaces = env.spaces();
      if (spaces && typeof spaces.activity === 'function') spaces.activity(key, talking, level);
    }

    function obtainContext() {
      if (!env.AudioContext) return null;
      if (!context || context.state === 'closed') {
        try {
          // The context only feeds analysers and plays nothing, so it takes
          // the longest output buffer: its audio thread wakes far less often.
          context = new env.AudioContext({ latencyHint: 'playback' });
        } catch {
          context = null;
          return null;
        }
      }
      if (context.state === 'suspended') {
        try { Promise.resolve(context.resume()).catch(() => {}); } catch { /* refused */ }
      }
      return context;
    }

    function stopTimer() {
      if (timer !== null) env.clearInterval(timer);
      timer = null;
    }

    function forget(key) {
      const k = String(key);
      const entry = entries.get(k);
      if (entry) {
        try { entry.source.disconnect(); } catch { /* already gone */ }
        try { entry.analyser.disconnect(); } catch { /* already gone */ }
        entries.delete(k);
      }
      report(k, false, 0);
      if (entries.size === 0) stopTimer();
    }

    function sample() {
      if (entries.size === 0) return;
      const now = env.now();
      for (const [key, entry] of [...entries]) {
        if (entry.track.readyState === 'ended') { forget(key); continue; }
        let rms = 0;
        if (!entry.suppressed && entry.track.enabled && !entry.track.muted && context && context.state === 'running') {
          entry.analyser.getByteTimeDomainData(entry.samples);
          rms = rmsOf(entry.samples);
        }
        const { speaking, level } = readLevel(entry, rms, now);
        if (speaking !== entry.talking || Math.abs(level - entry.level) > LEVEL_REPORT_STEP) {
          entry.talking = speaking;
          entry.level = level;
          report(key, speaking, level);
        }
      }
    }

    function watch(key, track) {
      const k = String(key);
      forget(k);
      if (!track || track.kind !== 'audio' || track.readyState === 'ended') return false;
      try {
        const ctx = obtainContext();
        if (!ctx) return false;
        const source = ctx.createMediaStreamSource(new env.MediaStream([track]));
        const analyser = ctx.createAnalyser();
        analyser.fftSize = FFT_SIZE;
        analyser.smoothingTimeConstant = SMOOTHING;
        source.connect(analyser);
        entries.set(k, {
          key: k, track, source, analyser, samples: new Uint8Array(FFT_SIZE),
          talking: false, lastActive: -10000, suppressed: false, noise: START_NOISE, level: 0,
        });
        if (timer === null) timer = env.setInterval(sample, SAMPLE_MS);
        return true;
      } catch (error) {
        env.warn('Voice activity unavailable', error);
        return false;
      }
    }

    function suppress(key, yes) {
      const k = String(key);
      const entry = entries.get(k);
      if (!entry) return;
      entry.suppressed = Boolean(yes);
      if (entry.suppressed && entry.talking) {
        entry.talking = false;
        entry.level = 0;
        report(k, false, 0);
      }
    }

    function clear() {
      for (const key of [...entries.keys()]) forget(key);
      if (context) {
        const closing = context;
        context = null;
        try { Promise.resolve(closing.close()).catch(() => {}); } catch { /* refused */ }
      }
      const spaces = env.spaces();
      if (spaces && typeof spaces.clear === 'function') spaces.clear();
    }

    function getState() {
      return { active: entries.size, context: context ? context.state : 'none', keys: [...entries.keys()] };
    }

    return { watch, forget, suppress, clear, getState };
  }

  if (testExports) {
    Object.assign(testExports, { createVoiceActivity, readLevel, rmsOf, SAMPLE_MS });
    return;
  }
  window.VelmoVoiceActivity = createVoiceActivity({
    now: () => performance.now(),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (id) => window.clearInterval(id),
    AudioContext: window.AudioContext || window.webkitAudioContext,
    MediaStream: window.MediaStream,
    spaces: () => window.VelmoVoiceSpaces,
    warn: (...args) => console.warn(...args),
  });
})(typeof window === 'undefined' ? module.exports : null);
