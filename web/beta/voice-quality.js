// Adaptive screen-share quality: turns the chosen preset and content mode
// into a bit-rate cap, frame-rate cap and downscale per viewer, then keeps
// adjusting each viewer's screen-video sender from its connection statistics
// (down on congestion, back up when it stays good). Publishes
// window.VelmoAdaptiveVideo.
//
// A plain deferred page script; without `window` (node:test) its parts are put
// on `module.exports` instead of being published.
(function (testExports) {
  'use strict';

  const presetLevels = {
    auto: {
      gaming: { width: 1280, height: 720, fps: 60, bitrate: 3400000 },
      detail: { width: 1920, height: 1080, fps: 30, bitrate: 4200000 },
    },
    '720p30': { width: 1280, height: 720, fps: 30, bitrate: 2500000 },
    '720p60': { width: 1280, height: 720, fps: 60, bitrate: 3600000 },
    '1080p30': { width: 1920, height: 1080, fps: 30, bitrate: 4800000 },
    '1080p60': { width: 1920, height: 1080, fps: 60, bitrate: 6600000 },
    '1440p30': { width: 2560, height: 1440, fps: 30, bitrate: 7100000 },
    '1440p45': { width: 2560, height: 1440, fps: 45, bitrate: 8000000 },
    '1440p60': { width: 2560, height: 1440, fps: 60, bitrate: 9700000 },
    source: { width: 3840, height: 2160, fps: 60, bitrate: 11000000 },
  };

  const PERIOD_MS = 4000;
  const FLOOR_BITRATE = 850000;
  const POOR_LOSS = 0.055;
  const POOR_RTT = 0.45;
  const HEADROOM = 1.06;
  const POOR_STEPS = 2;
  const STEP_DOWN = 0.74;
  const GOOD_STEPS = 4;
  const RECOVER_BELOW = 0.97;
  const RECOVER_FACTOR = 1.16;
  const RECOVER_ADD = 100000;
  const SAME_BITRATE = 40000;
  const SAME_SCALE = 0.025;
  // The 1440p45 ladder: [ratio at least, fps (gaming, detail), scale factor, tier (gaming, detail)].
  const LADDER_1440P45 = [
    [0.86, [45, 45], 1, ['1440p45', '1440p45']],
    [0.66, [30, 30], 1, ['1440p30', '1440p30']],
    [0.46, [45, 30], 2560 / 1920, ['1080p45', '1080p30']],
    [0.34, [30, 30], 2560 / 1920, ['1080p30', '1080p30']],
    [0, [30, 30], 2, ['720p30', '720p30']],
  ];

  const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
  const finite = (value) => typeof value === 'number' && Number.isFinite(value);

  function audienceFactor(viewers) {
    if (viewers <= 1) return 1;
    if (viewers === 2) return 0.72;
    if (viewers === 3) return 0.53;
    return 0.42;
  }

  function presetOf(quality, mode) {
    const entry = Object.prototype.hasOwnProperty.call(presetLevels, quality) ? presetLevels[quality] : presetLevels.auto;
    if (entry === presetLevels.auto) return mode === 'detail' ? entry.detail : entry.gaming;
    return entry;
  }

  function trackSettings(track) {
    try {
      return (track && typeof track.getSettings === 'function' && track.getSettings()) || {};
    } catch {
      return {};
    }
  }

  function getProfile(quality = 'auto', mode = 'gaming', track = null, viewers = 1) {
    const preset = presetOf(quality, mode);
    const settings = trackSettings(track);
    const fps = clamp(Math.min(preset.fps, finite(settings.frameRate) ? settings.frameRate : preset.fps), 12, 60);
    const targetBitrate = Math.max(FLOOR_BITRATE, Math.round(preset.bitrate * audienceFactor(viewers)));
    const width = finite(settings.width) ? settings.width : preset.width;
    const height = finite(settings.height) ? settings.height : preset.height;
    const scale = clamp(Math.max(1, width / preset.width, height / preset.height), 1, 8);
    return { width: preset.width, height: preset.height, bitrate: preset.bitrate, fps, scale, targetBitrate, viewers };
  }

  function chooseEncoding(quality, profile, limit, mode = 'gaming') {
    if (quality === '1440p45') {
      const ratio = limit / presetLevels['1440p45'].bitrate;
      const pick = mode === 'detail' ? 1 : 0;
      const [, rowFps, factor, tiers] = LADDER_1440P45.find(([bound]) => ratio >= bound);
      const fps = Math.min(profile.fps, rowFps[pick]);
      return { fps, scale: clamp(profile.scale * factor, 1, 8), tier: tiers[pick].replace(/(30|45)$/, String(fps)) };
    }
    const relative = limit / profile.targetBitrate;
    let fps = profile.fps;
    if (relative < 0.48) fps = Math.min(24, profile.fps);
    else if (relative < 0.8) fps = Math.min(30, profile.fps);
    let factor = 1;
    if (relative < 0.43) factor = 2;
    else if (relative < 0.67) factor = 1.5;
    else if (relative < 0.85) factor = 1.2;
    return { fps, scale: clamp(profile.scale * factor, 1, 8), tier: null };
  }

  function recordsOf(report) {
    if (!report) return [];
    if (typeof report.values === 'function' && !Array.isArray(report)) return [...report.values()];
    if (Array.isArray(report)) return report;
    return Object.values(report);
  }

  function readStats(report) {
    const out = {
      hasSample: false, qualityLimitationReason: null, remoteFractionLost: null, rtt: null, availableOutgoingBitrate: null,
      framesPerSecond: null, frameWidth: null, frameHeight: null, bytesSent: null,
    };
    for (const r of recordsOf(report)) {
      if (!r || typeof r !== 'object') continue;
      const kind = r.kind || r.mediaType;
      if (r.type === 'outbound-rtp' && kind === 'video') {
        out.hasSample = true;
        out.qualityLimitationReason = r.qualityLimitationReason || null;
        if (finite(r.framesPerSecond)) out.framesPerSecond = r.framesPerSecond;
        if (finite(r.bytesSent)) out.bytesSent = r.bytesSent;
        if (r.frameWidth !== undefined) out.frameWidth = r.frameWidth;
        if (r.frameHeight !== undefined) out.frameHeight = r.frameHeight;
      } else if (r.type === 'remote-inbound-rtp' && kind === 'video') {
        if (finite(r.fractionLost)) out.remoteFractionLost = r.fractionLost;
        if (finite(r.roundTripTime)) out.rtt = r.roundTripTime;
      } else if (r.type === 'candidate-pair' && r.nominated && r.state === 'succeeded') {
        if (finite(r.availableOutgoingBitrate)) out.availableOutgoingBitrate = r.availableOutgoingBitrate;
        if (out.rtt === null && finite(r.currentRoundTripTime)) out.rtt = r.currentRoundTripTime;
      }
    }
    return out;
  }

  function isPoor(reading, allowance) {
    const reason = reading.qualityLimitationReason;
    return reason === 'bandwidth' || reason === 'cpu'
      || (reading.remoteFractionLost !== null && reading.remoteFractionLost > POOR_LOSS)
      || (reading.rtt !== null && reading.rtt > POOR_RTT)
      || (reading.availableOutgoingBitrate !== null && reading.availableOutgoingBitrate < HEADROOM * allowance);
  }

  function newAdaptiveController(options = {}) {
    const getPeers = options.getPeers || (() => []);
    const getTrack = options.getTrack || (() => null);
    const getOptions = options.getOptions || (() => ({}));
    const onUpdate = options.onUpdate || (() => {});
    const periodMs = options.periodMs || PERIOD_MS;
    const setTimer = options.setInterval || ((fn, ms) => setInterval(fn, ms));
    const clearTimer = options.clearInterval || ((id) => clearInterval(id));
    const log = options.warn || ((...args) => console.warn(...args));
    let entries = new Map();
    let timer = null;
    let ticking = false;

    const current = () => {
      const o = getOptions() || {};
      return { quality: o.quality || 'auto', mode: o.mode || 'gaming' };
    };
    const open = (peer) => peer.videoSender && (!peer.pc || peer.pc.connectionState !== 'closed');
    const viewerCount = () => Math.max(1, getPeers().filter(open).length);
    const profileNow = (track) => {
      const { quality, mode } = current();
      return getProfile(quality, mode, track, viewerCount());
    };

    async function applyEncoding(peer, entry, profile, reason) {
      const track = getTrack();
      const sender = peer.videoSender;
      if (!track || !sender || sender.track !== track || entry.updating) return;
      let params;
      try {
        params = sender.getParameters();
      } catch {
        return;
      }
      if (!params || !params.encodings || !params.encodings.length) return;
      const limit = Math.min(profile.targetBitrate, Math.round(Math.max(FLOOR_BITRATE, entry.bitrate || profile.targetBitrate)));
      const { quality, mode } = current();
      const choice = chooseEncoding(quality, profile, limit, mode);
      const a = entry.applied;
      if (a && Math.abs(a.bitrate - limit) < SAME_BITRATE && a.fps === choice.fps && a.scale !== null && Math.abs(a.scale - choice.scale) < SAME_SCALE) return;
      entry.updating = true;
      const announce = (applied) => {
        entry.applied = applied;
        entry.currentReason = reason;
        const update = { peerId: peer.id, name: peer.name, bitrate: applied.bitrate, fps: applied.fps, scale: applied.scale, reason, viewers: profile.viewers };
        if (applied.tier !== undefined) update.tier = applied.tier;
        onUpdate(update);
      };
      try {
        params.encodings[0].maxBitrate = limit;
        params.encodings[0].maxFramerate = choice.fps;
        params.encodings[0].scaleResolutionDownBy = choice.scale;
        await sender.setParameters(params);
        announce({ bitrate: limit, fps: choice.fps, scale: choice.scale, tier: choice.tier });
      } catch {
        try {
          const again = sender.getParameters();
          again.encodings[0].maxBitrate = limit;
          await sender.setParameters(again);
          announce({ bitrate: limit, fps: null, scale: null });
        } catch (error) {
          entry.error = (error && error.message) || String(error);
          if (!entry.warned) {
            entry.warned = true;
            log('Velmo adaptive encoding unavailable', error);
          }
        }
      } finally {
        entry.updating = false;
      }
    }

    async function configurePeer(peer) {
      const track = getTrack();
      if (!track || !peer || !peer.videoSender) return;
      const profile = profileNow(track);
      let entry = entries.get(peer.id);
      if (!entry || entry.sender !== peer.videoSender) {
        entry = { sender: peer.videoSender, bitrate: profile.targetBitrate, poor: 0, stable: 0, profileTarget: profile.targetBitrate, applied: null, currentReason: null, metrics: null, updating: false, error: null, warned: false };
        entries.set(peer.id, entry);
      }
      if (profile.targetBitrate < entry.bitrate) {
        entry.bitrate = profile.targetBitrate;
        entry.stable = 0;
      }
      entry.profileTarget = profile.targetBitrate;
      await applyEncoding(peer, entry, profile, 'profile');
    }

    async function configureAll() {
      if (!getTrack()) return;
      for (const peer of getPeers()) await configurePeer(peer);
    }

    // Nothing when neither reading works: that viewer sits out the pass.
    async function statsOf(peer) {
      try {
        return await peer.pc.getStats(peer.videoSender);
      } catch {
        try {
          return await peer.pc.getStats();
        } catch {
          return null;
        }
      }
    }

    async function tick() {
      const track = getTrack();
      if (ticking || !track) return;
      ticking = true;
      try {
        const profile = profileNow(track);
        for (const peer of getPeers()) {
          if (!peer.videoSender || peer.videoSender.track !== track || !peer.pc || peer.pc.connectionState === 'closed') continue;
          let entry = entries.get(peer.id);
          if (!entry) {
            await configurePeer(peer);
            entry = entries.get(peer.id);
            if (!entry) continue;
          }
          if (entry.profileTarget !== profile.targetBitrate) {
            entry.profileTarget = profile.targetBitrate;
            if (entry.bitrate > profile.targetBitrate) entry.bitrate = profile.targetBitrate;
            await applyEncoding(peer, entry, profile, 'audience');
          }
          const report = await statsOf(peer);
          if (!report) continue;
          const reading = readStats(report);
          if (!reading.hasSample) continue;
          entry.metrics = reading;
          if (isPoor(reading, entry.bitrate)) {
            entry.poor += 1;
            entry.stable = 0;
          } else {
            entry.stable += 1;
            entry.poor = 0;
          }
          if (entry.poor >= POOR_STEPS) {
            entry.bitrate = Math.max(FLOOR_BITRATE, Math.round(entry.bitrate * STEP_DOWN));
            entry.poor = 0;
            // Browsers report "none" when nothing limits the encoder: the step is then for loss or delay.
            const limitation = reading.qualityLimitationReason;
            await applyEncoding(peer, entry, profile, limitation && limitation !== 'none' ? limitation : 'congestion');
          } else if (entry.stable >= GOOD_STEPS && entry.bitrate < RECOVER_BELOW * profile.targetBitrate) {
            entry.bitrate = Math.min(profile.targetBitrate, Math.round(entry.bitrate * RECOVER_FACTOR + RECOVER_ADD));
            entry.stable = 0;
            await applyEncoding(peer, entry, profile, 'recovering');
          }
        }
      } finally {
        ticking = false;
      }
    }

    function stop() {
      if (timer !== null) clearTimer(timer);
      timer = null;
      entries = new Map();
    }

    function start() {
      stop();
      if (!getTrack()) return;
      configureAll().catch(() => {});
      timer = setTimer(() => { tick().catch((error) => log('Velmo stream stats unavailable', error)); }, periodMs);
    }

    function getStatus() {
      return [...entries].map(([peerId, e]) => {
        const status = { peerId, reason: e.currentReason, network: e.metrics, error: e.error };
        if (e.applied) Object.assign(status, { bitrate: e.applied.bitrate, fps: e.applied.fps, scale: e.applied.scale, tier: e.applied.tier });
        return status;
      });
    }

    return { start, stop, configurePeer, configureAll, tick, getStatus, readStats };
  }

  const api = { getProfile, chooseEncoding, newAdaptiveController, presetLevels };
  if (testExports) {
    Object.assign(testExports, api, { readStats });
    return;
  }
  window.VelmoAdaptiveVideo = api;
})(typeof window === 'undefined' ? module.exports : null);
