// The measuring half of bench/voice-mesh (run it through that script). For
// each N, ROUNDS times (default 1), interleaved, each in a browser of its own:
//  bare   the bare WebRTC mesh of bench/lib/bare-mesh.mjs, the floor;
//  Velmo  N members of one server join the room "Lounge" at the same moment
//         through the call engine; measured with the room view open, again
//         with reduced motion asked for (the speaking marks stand still),
//         then after every page opened the text channel (view closed).
// Figures: the time from the start until every page has inbound audio
// packets growing from all N-1 peers; over the following 10 s each page's
// renderer CPU, the GPU process's and the whole browser's CPU per
// participant; the join path per pair (offer sent, answer in, ICE connected,
// first packet) and the main thread's longest task during the join. Ratios
// are Velmo / bare. FLOOR=call gives the bare mesh the browser work Velmo's
// call must ask for (four slots per connection, an analyser per voice; see
// bench/lib/bare-mesh.mjs), so that the ratio shows what is Velmo's own.
// VIEW=closed: every page opens the text channel as soon as its join returns,
// so that the join is timed without the room view; only the closed view's
// CPU is measured then.
// A size whose pages stop answering within 60 s is reported as not measured,
// with each silent page's connection states, and the run goes on.
// TRACE_DIR=dir also records and summarises a Chromium trace of each
// measured window and of Velmo's join.
import { startStack } from '../tests/support/stack.mjs';
import { closePages, joinFirstRoom, launchCallBrowser, openSignedIn, openSpace } from './lib/call-pages.mjs';
import { browserCpu, load, load1, quantile } from './lib/figures.mjs';
import { installProbe, probeHearing, probeRecord } from './lib/mesh-probe.mjs';
import { openBarePages, startBareMesh } from './lib/bare-mesh.mjs';
import { JOIN_CATEGORIES, finishTrace, startTrace, traceWindow } from './lib/trace-summary.mjs';
import path from 'node:path';

const SIZES = process.argv.slice(2).map(Number).filter((n) => n >= 2);
const COUNTS = SIZES.length > 0 ? SIZES : [4, 10];
const ROUNDS = Math.max(1, Number(process.env.ROUNDS || 1));
const TRACE_DIR = process.env.TRACE_DIR || null;
const CALL_FLOOR = process.env.FLOOR === 'call';
const FLOOR_NAME = CALL_FLOOR ? 'bare + call work' : 'bare mesh';
const JOIN_CLOSED = process.env.VIEW === 'closed';
const TRACE_S = 5;
const WINDOW_MS = 10_000;
const SETTLE_MS = 2_000;
const POLL_MS = 100;
const LIMIT_MS = 60_000;

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
// Where the run is, on stderr, so that a slow step shows while it lasts.
const step = (text) => console.error(`${new Date().toISOString().slice(11, 19)} ${text}`);

async function trace(browser, page, label) {
  if (!TRACE_DIR) return;
  await traceWindow(browser, page, TRACE_S, path.join(TRACE_DIR, `${label}.json`));
}

// A page's answer, or `fallback` once `ms` have passed: a page whose threads
// are starved can leave a question unanswered for minutes.
const answerWithin = (promise, ms, fallback) =>
  Promise.race([promise, pause(ms).then(() => fallback)]);
const NO_ANSWER = 'no answer';

// Polls every page until each has N-1 live connections whose audio packets
// grew since the last look; answers the ms since `started`.
async function untilEveryoneHears(pages, started) {
  const n = pages.length;
  const last = new Map();
  const done = new Set();
  while (done.size < n) {
    const left = LIMIT_MS - (Date.now() - started);
    if (left <= 0) {
      const silent = await Promise.all(pages.map(async (page, at) => (done.has(at) ? null
        : `page ${at}: ${[].concat(await answerWithin(page.evaluate(probeHearing, true), 5_000, NO_ANSWER)).join(' ')}`)));
      throw new Error(`N=${n}: only ${done.size} pages hear everyone after ${LIMIT_MS} ms; audio packets:connection/ICE/signalling state per connection: ${silent.filter(Boolean).join('; ')}`);
    }
    await Promise.all(pages.map(async (page, at) => {
      const now = await answerWithin(page.evaluate(probeHearing), left, null);
      if (now === null) return;
      const before = last.get(at);
      last.set(at, now);
      if (done.has(at)) return;
      if (now.length === n - 1 && before?.length === n - 1 && now.every((v, i) => v > 0 && v > before[i])) done.add(at);
    }));
    await pause(POLL_MS);
  }
  return Date.now() - started;
}

// The page's renderer answers on its main thread: a starved one counts as
// unknown rather than stalling the run.
async function rendererCpu(session) {
  const answer = await answerWithin(session.send('Performance.getMetrics'), 10_000, null);
  return answer?.metrics.find((m) => m.name === 'ProcessTime')?.value ?? NaN;
}

async function cpuSessions(pages) {
  return Promise.all(pages.map(async (page) => {
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    return session;
  }));
}

// CPU over WINDOW_MS, in % of one core: renderer per page (mean), GPU
// process per page, whole browser per participant.
async function cpuWindow(browser, sessions) {
  const cdp = await browser.newBrowserCDPSession();
  const browserBefore = await browserCpu(cdp);
  const before = await Promise.all(sessions.map(rendererCpu));
  const start = Date.now();
  await pause(WINDOW_MS);
  const seconds = (Date.now() - start) / 1000;
  const after = await Promise.all(sessions.map(rendererCpu));
  const browserAfter = await browserCpu(cdp);
  await cdp.detach();
  const n = sessions.length;
  const percent = (value) => (value / seconds / n) * 100;
  return {
    renderer: percent(after.reduce((sum, v, i) => sum + v - before[i], 0)),
    gpu: percent(browserAfter.gpu - browserBefore.gpu),
    browser: percent(browserAfter.all - browserBefore.all),
    load: load1(),
  };
}

// The join path from the probes: per pair, the offering side's steps since
// `started`, and the longest main-thread task of any page during the join.
async function joinPath(pages, started, heardAfter) {
  const records = (await Promise.all(pages.map((page) => answerWithin(page.evaluate(probeRecord), 10_000, null)))).filter(Boolean);
  const offers = records.flatMap((r) => r.peers.filter((s) => s.offerSentAt));
  const answers = records.flatMap((r) => r.peers.filter((s) => s.offerInAt && s.answerSentAt));
  const step = (list, field) => list.map((s) => s[field]).filter(Number.isFinite).map((t) => t - started);
  const tasks = records.flatMap((r) => r.longTasks.filter((t) => t.at >= started && t.at <= started + heardAfter));
  const spread = (values) => (values.length ? `${Math.round(quantile(values, 0.5))}/${Math.round(Math.max(...values))}` : '-');
  return {
    ticket: spread(records.map((r) => r.tickets.find((t) => t >= started)).filter(Number.isFinite).map((t) => t - started)),
    roster: spread(records.map((r) => r.rosterAt).filter(Number.isFinite).map((t) => t - started)),
    made: spread(step(offers, 'madeAt')),
    offer: spread(step(offers, 'offerSentAt')),
    answered: spread(answers.map((s) => s.answerSentAt - s.offerInAt)),
    answerIn: spread(step(offers, 'answerInAt')),
    connected: spread(step(offers, 'connectedAt')),
    firstPacket: spread(records.flatMap((r) => step(r.peers, 'firstPacketAt'))),
    longest: tasks.length ? Math.round(Math.max(...tasks.map((t) => t.ms))) : 0,
    overSecond: tasks.filter((t) => t.ms > 1000).length,
  };
}

async function barePhase(stack, n, label) {
  const browser = await launchCallBrowser();
  try {
    step(`${label}: bare pages`);
    const pages = await openBarePages(browser, stack.websiteOrigin, n, CALL_FLOOR);
    step(`${label}: bare join`);
    const sessions = await cpuSessions(pages);
    const started = Date.now();
    const starting = startBareMesh(pages);
    const heard = await untilEveryoneHears(pages, started);
    await starting;
    const out = { heard, heardLoad: load1(), path: await joinPath(pages, started, heard) };
    step(`${label}: bare heard after ${heard} ms, CPU window`);
    out.open = await cpuWindow(browser, sessions);
    await trace(browser, pages[0], `${label}-bare`);
    return out;
  } finally {
    await browser.close();
  }
}

const openTextChannel = (page) => page.locator('#spaceNav .nav-item', { hasText: 'general' }).click();

async function velmoPhase(stack, n, label) {
  const handles = Array.from({ length: n }, (_, i) => `${label.replace(/\W/g, '')}p${i}`);
  const seeded = await stack.client.control('seed', {
    users: handles.map((handle, i) => ({ handle, displayName: `Caller ${i + 1}` })),
    spaces: [{
      name: `Bench ${label}`, owner: handles[0], members: handles.slice(1),
      channels: [{ name: 'general' }], voiceRooms: [{ name: 'Lounge' }],
    }],
  });
  const space = seeded.spaces[0];
  const browser = await launchCallBrowser();
  try {
    const pages = [];
    step(`${label}: Velmo pages`);
    for (const user of seeded.users) {
      const page = await openSignedIn(browser, stack.websiteOrigin, user.token, [installProbe]);
      await openSpace(page, space.id);
      pages.push(page);
    }
    const sessions = await cpuSessions(pages);
    if (TRACE_DIR) await startTrace(browser, pages[0], JOIN_CATEGORIES);
    step(`${label}: Velmo join`);
    const started = Date.now();
    const joining = Promise.all(pages.map((page) => joinFirstRoom(page, space.id).then(() => (JOIN_CLOSED ? openTextChannel(page) : null))));
    const heard = await untilEveryoneHears(pages, started);
    await joining;
    if (TRACE_DIR) await finishTrace(browser, heard / 1000, path.join(TRACE_DIR, `${label}-velmo-join.json`));
    const out = { heard, heardLoad: load1(), path: await joinPath(pages, started, heard) };
    step(`${label}: Velmo heard after ${heard} ms, CPU windows`);
    if (!JOIN_CLOSED) {
      out.open = await cpuWindow(browser, sessions);
      await trace(browser, pages[0], `${label}-velmo-open`);
      // The same view without the speaking marks' motion: what the wiggle and
      // the halo cost.
      await Promise.all(pages.map((page) => page.emulateMedia({ reducedMotion: 'reduce' })));
      await pause(SETTLE_MS);
      out.still = await cpuWindow(browser, sessions);
      await Promise.all(pages.map((page) => page.emulateMedia({ reducedMotion: null })));
      await Promise.all(pages.map(openTextChannel));
      await pause(SETTLE_MS);
    }
    out.closed = await cpuWindow(browser, sessions);
    await trace(browser, pages[0], `${label}-velmo-closed`);
    await Promise.all(pages.map((page) => answerWithin(page.evaluate(() => window.VelmoVoice.leave()), 10_000, null)));
    await closePages(pages);
    return out;
  } finally {
    await browser.close();
  }
}

const pct = (v) => `${v.toFixed(1)} %`;
const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : '-');
const cell = (text, loadText) => `${text} [${loadText}]`.padEnd(24);
const VELMO_WINDOWS = [['open', 'Velmo, view open'], ['still', 'open, reduced motion'], ['closed', 'Velmo, view closed']];

function printRound(n, round, bare, velmo) {
  const windows = VELMO_WINDOWS.filter(([key]) => velmo[key]);
  console.log(`N=${n}, round ${round}  (figure [1-min load average])`);
  console.log(`  ${''.padEnd(30)}${FLOOR_NAME.padEnd(24)}${windows.map(([, title]) => `${title.padEnd(24)}${'ratio'.padEnd(8)}`).join('')}`);
  console.log(`  ${'everyone hears everyone'.padEnd(30)}${cell(`${bare.heard} ms`, bare.heardLoad)}${cell(`${velmo.heard} ms`, velmo.heardLoad)}${ratio(velmo.heard, bare.heard)}`);
  const rows = [['renderer CPU per page', 'renderer'], ['GPU process CPU per page', 'gpu'], ['whole browser per participant', 'browser']];
  for (const [name, field] of rows) {
    const velmoCells = windows.map(([key]) => `${cell(pct(velmo[key][field]), velmo[key].load)}${ratio(velmo[key][field], bare.open[field]).padEnd(8)}`);
    console.log(`  ${name.padEnd(30)}${cell(pct(bare.open[field]), bare.open.load)}${velmoCells.join('')}`);
  }
  console.log('  join path, ms since the start (median/max over pairs):');
  for (const [name, side] of [[CALL_FLOOR ? 'bare+' : 'bare', bare.path], ['Velmo', velmo.path]]) {
    console.log(`    ${name.padEnd(6)} ticket ${side.ticket}, participants frame ${side.roster}, connection made ${side.made}, offer sent ${side.offer}, offer→answer ${side.answered}, answer in ${side.answerIn}, ICE connected ${side.connected}, first packet ${side.firstPacket}; longest main-thread task ${side.longest} ms, ${side.overSecond} over 1 s`);
  }
}

const stack = await startStack();
try {
  console.log(`voice-mesh: ${FLOOR_NAME} against Velmo, ${WINDOW_MS / 1000} s CPU windows, fake microphones, ${ROUNDS} round(s) per N; ${load()}`);
  for (const n of COUNTS) {
    for (let round = 1; round <= ROUNDS; round += 1) {
      const label = `n${n}r${round}t${Date.now() % 100000}`;
      let bare = null;
      try {
        bare = await barePhase(stack, n, label);
        const velmo = await velmoPhase(stack, n, label);
        printRound(n, round, bare, velmo);
      } catch (error) {
        // On a host too busy for N pages the other sizes still get measured.
        const floor = bare ? ` (${FLOOR_NAME}: everyone heard everyone after ${bare.heard} ms [${bare.heardLoad}])` : '';
        console.log(`N=${n}, round ${round}: not measured${floor}: ${error.message}; ${load()}`);
      }
    }
  }
  console.log(`done; ${load()}`);
} finally {
  await stack.stop();
}
