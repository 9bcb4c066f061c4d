// The measuring half of bench/calls (run it through that script). Three parts,
// each run when named on the command line (all three by default):
//  share    the time from the press on "Choose screen and share" in the
//           sharer's dialog to the first video frame the viewer's theater
//           presents (requestVideoFrameCallback on its main video), over
//           SHARES shares (default 20), with Chromium's own fake screen;
//  bitrate  with 1 to 4 viewers on the preset 1440p45, the sharer's outgoing
//           video bit rate to each viewer (outbound-rtp bytesSent of that
//           connection's screen sender) over the 4 s that follow 20 s of
//           sharing, beside the per-viewer target, from a drawn 2560×1440
//           screen that pans steadily (it moves everywhere in every frame);
//  ring     the time from A's press on "Voice call" in the direct conversation
//           with B to B's call panel painted (two animation frames after it
//           turns visible), over CALLS calls (default 50), each cancelled
//           before the next.
// Both ends of a delay are read with Date.now() in pages of one browser on one
// machine, so they share one clock.
import { startStack } from '../tests/support/stack.mjs';
import { closePages, joinFirstRoom, launchCallBrowser, openSignedIn, openSpace } from './lib/call-pages.mjs';
import { load, timingSummary } from './lib/figures.mjs';

const PARTS = ['share', 'bitrate', 'ring'];
const chosen = process.argv.slice(2).filter((part) => PARTS.includes(part));
const RUN = chosen.length > 0 ? chosen : PARTS;
const SHARES = Number(process.env.SHARES || 20);
const CALLS = Number(process.env.CALLS || 50);
const VIEWER_COUNTS = (process.env.VIEWERS || '1 2 3 4').split(/\s+/).map(Number).filter((n) => n >= 1 && n <= 4);
// Per-viewer targets of the preset 1440p45 for 1, 2, 3 and 4 viewers.
const TARGETS_1440P45 = [8_000_000, 5_760_000, 4_240_000, 3_360_000];
const BUSY_SCREEN = { width: 2560, height: 1440, fps: 45 };
const SETTLE_MS = 20_000;
const WINDOW_MS = 4_000;
const PAUSE_MS = 300;

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const mbps = (bits) => `${(bits / 1e6).toFixed(2)} Mbps`;

// ---- In-page helpers (each runs inside a page, so each stands alone) ----

// The time of the last press on each button that has an id, taken when the
// click reaches the page.
function recordPresses() {
  window.pressedAt = {};
  window.addEventListener('click', (event) => {
    const button = event.target.closest?.('button[id]');
    if (button) window.pressedAt[button.id] = Date.now();
  }, true);
}

// Every peer connection the page makes, for reading its senders' statistics,
// and the settings of the last screen capture it was given.
function recordMedia() {
  window.benchPeers = [];
  const Native = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      window.benchPeers.push(this);
    }
  };
  const pick = navigator.mediaDevices.getDisplayMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getDisplayMedia = async (constraints) => {
    const stream = await pick(constraints);
    window.lastCapture = stream.getVideoTracks()[0]?.getSettings() ?? {};
    return stream;
  };
}

// The time the theater's main video presents its first frame after each
// stream is attached; frames of an earlier arming are not counted.
function watchTheaterFrames() {
  window.frameArm = 0;
  window.firstFrameAt = null;
  const property = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'srcObject');
  Object.defineProperty(HTMLMediaElement.prototype, 'srcObject', {
    ...property,
    set(stream) {
      property.set.call(this, stream);
      if (!stream || !this.classList.contains('velmo-watch-main-video')) return;
      const arm = window.frameArm;
      this.requestVideoFrameCallback(() => {
        if (arm === window.frameArm && window.firstFrameAt === null) window.firstFrameAt = Date.now();
      });
    },
  });
}

// Stands in for the screen picker: a 2560×1440 canvas showing a field of
// 32-pixel coloured blocks that pans steadily, so that the whole picture moves in
// every frame, as in a game's camera pan. Runs before recordMedia, which then
// keeps the capture's settings.
function busyScreen({ width, height, fps }) {
  const margin = 256;
  const block = 32;
  const field = document.createElement('canvas');
  field.width = width + margin;
  field.height = height + margin;
  const fill = field.getContext('2d');
  for (let y = 0; y < field.height; y += block) {
    for (let x = 0; x < field.width; x += block) {
      fill.fillStyle = `rgb(${(x * 37 + y * 11) % 256} ${(x * 13 + y * 29) % 256} ${(x * y) % 256})`;
      fill.fillRect(x, y, block, block);
    }
  }
  navigator.mediaDevices.getDisplayMedia = async () => {
    const screen = document.createElement('canvas');
    screen.width = width;
    screen.height = height;
    const paint = screen.getContext('2d');
    let frame = 0;
    setInterval(() => {
      frame += 1;
      paint.drawImage(field, -((frame * 4) % margin), -((frame * 2) % margin));
    }, 1000 / fps);
    return screen.captureStream(fps);
  };
}

// Bytes sent so far by each connection's outgoing video with a live track,
// with the statistics' own timestamp, and the browser's estimate of the
// connection's available outgoing bit rate.
async function screenSenderStats() {
  const rows = [];
  for (const [at, pc] of window.benchPeers.entries()) {
    if (pc.connectionState === 'closed') continue;
    const report = await pc.getStats();
    let available = null;
    report.forEach((entry) => {
      if (entry.type === 'transport') available = report.get(entry.selectedCandidatePairId)?.availableOutgoingBitrate ?? available;
    });
    for (const sender of pc.getSenders()) {
      if (sender.track?.kind !== 'video' || sender.track.readyState !== 'live') continue;
      (await sender.getStats()).forEach((entry) => {
        if (entry.type !== 'outbound-rtp') return;
        rows.push({
          key: `${at}:${entry.ssrc}`,
          bytes: entry.bytesSent,
          at: entry.timestamp,
          size: `${entry.frameWidth ?? '?'}×${entry.frameHeight ?? '?'}`,
          fps: entry.framesPerSecond ?? 0,
          limit: entry.qualityLimitationReason || 'none',
          available,
        });
      });
    }
  }
  return rows;
}

const captureSize = (page) => page.evaluate(() => {
  const { width, height, frameRate } = window.lastCapture ?? {};
  return `${width}×${height} at ${frameRate} FPS`;
});

// ---- Shared steps ----

// Seeds one server with the room "Lounge" whose members are `count` people,
// opens a page per person on it; the first page gets `sharerInits`.
async function openRoom(browser, stack, tag, count, sharerInits) {
  const handles = Array.from({ length: count }, (_, i) => `${tag}${i}`);
  const seeded = await stack.client.control('seed', {
    users: handles.map((handle, i) => ({ handle, displayName: `${i === 0 ? 'Sharer' : 'Viewer'} ${i}` })),
    spaces: [{ name: `Bench ${tag}`, owner: handles[0], members: handles.slice(1), voiceRooms: [{ name: 'Lounge' }] }],
  });
  const space = seeded.spaces[0];
  const pages = [];
  for (const [i, user] of seeded.users.entries()) {
    const inits = i === 0 ? sharerInits : [watchTheaterFrames];
    const page = await openSignedIn(browser, stack.websiteOrigin, user.token, inits);
    await openSpace(page, space.id);
    pages.push(page);
  }
  // Opening the room's view first makes the theater show the share there.
  await Promise.all(pages.map(async (page) => {
    await page.locator('.velmo-voice-room', { hasText: 'Lounge' }).click();
    await joinFirstRoom(page, space.id);
  }));
  await pages[0].waitForFunction((n) => window.VelmoVoice.getStatus().peers.filter((p) => p.connection === 'connected').length === n, count - 1);
  return pages;
}

// Opens the share dialog with the given choices and presses its button.
async function startShare(page, { quality, mode }) {
  await page.evaluate(() => window.VelmoVoice.openShareSettings());
  await page.waitForSelector('#velmoStartShare');
  if (quality) await page.selectOption('#velmoShareQuality', quality);
  if (mode) await page.selectOption('#velmoShareMode', mode);
  await page.click('#velmoStartShare');
  await page.waitForFunction(() => window.VelmoVoice.getStatus().sharing);
}

// ---- Part 1: share to first frame ----

async function shareToFirstFrame(browser, stack) {
  const [sharer, viewer] = await openRoom(browser, stack, 'sharefirst', 2, [recordPresses, recordMedia]);
  try {
    const delays = [];
    for (let run = 0; run < SHARES; run += 1) {
      await viewer.evaluate(() => { window.frameArm += 1; window.firstFrameAt = null; });
      await startShare(sharer, {});
      const shown = await viewer.waitForFunction(() => window.firstFrameAt, null, { polling: 10 });
      delays.push((await shown.jsonValue()) - (await sharer.evaluate(() => window.pressedAt.velmoStartShare)));
      await sharer.evaluate(() => window.VelmoVoice.stopSharing());
      await viewer.waitForFunction(() => !document.querySelector('.velmo-watch-main-video')?.srcObject);
      await pause(PAUSE_MS);
    }
    const quality = await sharer.evaluate(() => window.VelmoVoice.getStatus().streamQuality);
    console.log(`share → first frame on the viewer (Chromium's fake screen, ${await captureSize(sharer)}; quality ${quality}, the dialog's default):`);
    console.log(`  ${timingSummary(delays)}`);
  } finally {
    await closePages([sharer, viewer]);
  }
}

// ---- Part 2: bit rate per viewer on 1440p45 ----

// Each screen sender's bit rate between two readings of screenSenderStats.
function sentRates(before, after) {
  return after.map((row) => {
    const start = before.find((b) => b.key === row.key);
    return start ? { ...row, bits: ((row.bytes - start.bytes) * 8) / ((row.at - start.at) / 1000) } : null;
  }).filter(Boolean);
}

function printRates(viewers, rates, outgoing, capture) {
  const mean = rates.reduce((sum, r) => sum + r.bits, 0) / Math.max(1, rates.length);
  const target = TARGETS_1440P45[viewers - 1];
  console.log(`  ${viewers} viewer${viewers > 1 ? 's' : ' '}: ${mbps(mean)} per viewer, target ${mbps(target)} (${((mean / target) * 100).toFixed(0)} %); capture ${capture}`);
  for (const r of rates) {
    const estimate = r.available === null ? 'no estimate' : `estimated available ${mbps(r.available)}`;
    console.log(`      sent ${mbps(r.bits)} at ${r.size}, ${r.fps} FPS; encoder limit: ${r.limit}; ${estimate}`);
  }
  const entries = outgoing.map((o) => `${o.tier ?? '-'} cap ${o.bitrate ? mbps(o.bitrate) : 'none'} (${o.error ?? o.reason ?? 'not set yet'})`);
  console.log(`      controller: ${entries.join('; ') || 'no entries'}`);
}

async function bitrateWith(browser, stack, viewers) {
  const drawnScreen = `(${busyScreen})(${JSON.stringify(BUSY_SCREEN)});`;
  const pages = await openRoom(browser, stack, `rate${viewers}x`, viewers + 1, [drawnScreen, recordMedia]);
  const [sharer] = pages;
  try {
    await startShare(sharer, { quality: '1440p45', mode: 'gaming' });
    await pause(SETTLE_MS);
    const before = await sharer.evaluate(screenSenderStats);
    await pause(WINDOW_MS);
    const after = await sharer.evaluate(screenSenderStats);
    const outgoing = await sharer.evaluate(() => window.VelmoVoice.getStatus().outgoing);
    printRates(viewers, sentRates(before, after), outgoing, await captureSize(sharer));
  } finally {
    await closePages(pages);
  }
}

async function bitratePerViewer(browser, stack) {
  console.log(`outgoing screen bit rate per viewer on 1440p45 (mode gaming), over the ${WINDOW_MS / 1000} s after ${SETTLE_MS / 1000} s of sharing a drawn, panning screen:`);
  for (const viewers of VIEWER_COUNTS) await bitrateWith(browser, stack, viewers);
}

// ---- Part 3: ring delay ----

// The time B's call panel was painted: two animation frames after it turned
// visible.
function watchCallPanel() {
  window.panelPaintedAt = null;
  let shown = false;
  const look = () => {
    const panel = document.getElementById('velmoCallPanel');
    const visible = Boolean(panel?.checkVisibility());
    if (visible && !shown) {
      requestAnimationFrame(() => requestAnimationFrame(() => {
        if (window.panelPaintedAt === null) window.panelPaintedAt = Date.now();
      }));
    }
    shown = visible;
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true });
}

async function openDirectPair(browser, stack) {
  const seeded = await stack.client.control('seed', {
    users: [{ handle: 'ringa', displayName: 'Caller A' }, { handle: 'ringb', displayName: 'Callee B' }],
    groups: [{ owner: 'ringa', members: ['ringb'], direct: true }],
  });
  const caller = await openSignedIn(browser, stack.websiteOrigin, seeded.users[0].token, [recordPresses]);
  const callee = await openSignedIn(browser, stack.websiteOrigin, seeded.users[1].token, [watchCallPanel]);
  return { caller, callee, groupId: seeded.groups[0].id };
}

// Shows the direct conversation on the caller's page unless its call buttons
// are already there (a call's room view may have taken their place).
async function showConversation(page, groupId) {
  if (await page.locator('#velmoStartVoice').isVisible()) return;
  await page.evaluate((id) => {
    const core = window.VelmoConnected;
    return core.openDirectRoom(core.getState().groups.find((g) => g.id === id));
  }, groupId);
  await page.locator('#velmoStartVoice').waitFor({ state: 'visible' });
}

// Cancels the ringing call from the caller's panel and waits until both
// sides and the backend are done with it.
async function cancelCall(caller, callee) {
  await caller.locator('#velmoCallPanel').getByRole('button', { name: 'Cancel call' }).click();
  await callee.waitForFunction(() => !document.getElementById('velmoCallPanel')?.checkVisibility() && !window.VelmoDirectCalls.getCurrent());
  await caller.waitForFunction(() => !window.VelmoVoice.getStatus().room && !window.VelmoDirectCalls.getCurrent());
}

async function ringDelay(browser, stack) {
  const { caller, callee, groupId } = await openDirectPair(browser, stack);
  try {
    if (!(await caller.evaluate(() => Boolean(window.VelmoDirectCalls)))) {
      console.log('ring delay: not measured, the page has no direct-call client');
      return;
    }
    const delays = [];
    for (let call = 0; call < CALLS; call += 1) {
      await showConversation(caller, groupId);
      await callee.evaluate(() => { window.panelPaintedAt = null; });
      await caller.click('#velmoStartVoice');
      const painted = await callee.waitForFunction(() => window.panelPaintedAt, null, { polling: 10 });
      delays.push((await painted.jsonValue()) - (await caller.evaluate(() => window.pressedAt.velmoStartVoice)));
      await cancelCall(caller, callee);
      await pause(PAUSE_MS);
    }
    console.log("ring delay, A's press on Voice call to B's call panel painted:");
    console.log(`  ${timingSummary(delays)}`);
  } finally {
    await closePages([caller, callee]);
  }
}

// ---- Main ----

const MEASURES = { share: shareToFirstFrame, bitrate: bitratePerViewer, ring: ringDelay };

const stack = await startStack();
let browser;
try {
  browser = await launchCallBrowser();
  console.log(`calls: Chromium ${browser.version()}, fake devices, loopback; ${load()}`);
  for (const part of RUN) await MEASURES[part](browser, stack);
  console.log(`done; ${load()}`);
} finally {
  await browser?.close();
  await stack.stop();
}
