// The measuring half of bench/voice-mesh (run it through that script). For
// each N: seeds N members of one server with the room "Lounge", opens a page
// per person, joins them all at once through the call engine and measures
//  - the time from the joins until every page has inbound audio packets
//    growing from all N-1 peers;
//  - over the next 10 s, each page's renderer CPU time, and the whole
//    browser's CPU time (every process) divided by N.
import { startStack } from '../tests/support/stack.mjs';
import { closePages, joinFirstRoom, launchCallBrowser, openSignedIn, openSpace } from './lib/call-pages.mjs';

const SIZES = process.argv.slice(2).map(Number).filter((n) => n >= 2);
const COUNTS = SIZES.length > 0 ? SIZES : [2, 4, 8, 10];
const WINDOW_MS = 10_000;
const POLL_MS = 100;
const LIMIT_MS = 60_000;

// Inbound audio packets per peer id of the page's call.
async function inboundByPeer() {
  const out = {};
  const record = await window.VelmoVoice.diagnostics();
  record.peers.forEach((p, at) => { out[`${p.name}#${at}`] = p.packetsReceived; });
  return { peers: record.peers.length, packets: Object.values(out) };
}

async function cpuOfBrowser(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.reduce((sum, p) => sum + p.cpuTime, 0);
}

async function rendererCpu(session) {
  const { metrics } = await session.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'ProcessTime')?.value ?? NaN;
}

async function runSize(browser, stack, n) {
  const handles = Array.from({ length: n }, (_, i) => `caller${n}x${i}`);
  const seeded = await stack.client.control('seed', {
    users: handles.map((handle, i) => ({ handle, displayName: `Caller ${i + 1}` })),
    spaces: [{ name: `Bench ${n}`, owner: handles[0], members: handles.slice(1), voiceRooms: [{ name: 'Lounge' }] }],
  });
  const space = seeded.spaces[0];
  const pages = [];
  for (const user of seeded.users) {
    const page = await openSignedIn(browser, stack.websiteOrigin, user.token);
    await openSpace(page, space.id);
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    pages.push({ page, session });
  }
  const started = Date.now();
  await Promise.all(pages.map(({ page }) => joinFirstRoom(page, space.id)));

  // Every page: N-1 peers, each with packets that grew since the last look.
  const last = new Map();
  const done = new Set();
  while (done.size < n) {
    if (Date.now() - started > LIMIT_MS) {
      for (const { page } of pages) {
        const record = await page.evaluate(() => window.VelmoVoice.diagnostics());
        const toast = await page.locator('#liveToast').textContent();
        console.log(`      ${record.peers.map((p) => `${p.connection}:${p.packetsReceived}`).join(' ')} ${toast}`);
      }
      throw new Error(`N=${n}: only ${done.size} pages hear everyone after ${LIMIT_MS} ms`);
    }
    await Promise.all(pages.map(async ({ page }, at) => {
      if (done.has(at)) return;
      const now = await page.evaluate(inboundByPeer);
      const before = last.get(at);
      last.set(at, now);
      if (now.peers === n - 1 && before && before.peers === n - 1 && now.packets.every((v, i) => v > 0 && v > before.packets[i])) done.add(at);
    }));
    await new Promise((resolve) => { setTimeout(resolve, POLL_MS); });
  }
  const everyoneHeard = Date.now() - started;

  const cdp = await browser.newBrowserCDPSession();
  const browserBefore = await cpuOfBrowser(cdp);
  const renderersBefore = await Promise.all(pages.map(({ session }) => rendererCpu(session)));
  const windowStart = Date.now();
  await new Promise((resolve) => { setTimeout(resolve, WINDOW_MS); });
  const seconds = (Date.now() - windowStart) / 1000;
  const renderersAfter = await Promise.all(pages.map(({ session }) => rendererCpu(session)));
  const browserAfter = await cpuOfBrowser(cdp);
  await cdp.detach();

  const renderer = renderersAfter.map((v, i) => ((v - renderersBefore[i]) / seconds) * 100);
  const mean = renderer.reduce((a, b) => a + b, 0) / n;
  const perPerson = ((browserAfter - browserBefore) / seconds / n) * 100;
  console.log(`N=${String(n).padStart(2)}  everyone hears everyone after ${everyoneHeard} ms`);
  console.log(`      renderer CPU per page: mean ${mean.toFixed(1)} %, min ${Math.min(...renderer).toFixed(1)} %, max ${Math.max(...renderer).toFixed(1)} % of one core`);
  console.log(`      whole browser CPU / N: ${perPerson.toFixed(1)} % of one core per participant`);
  await Promise.all(pages.map(({ page }) => page.evaluate(() => window.VelmoVoice.leave())));
  await closePages(pages.map(({ page }) => page));
}

const stack = await startStack();
let browser;
try {
  browser = await launchCallBrowser();
  console.log(`voice-mesh: Chromium ${browser.version()}, ${WINDOW_MS / 1000} s CPU window, fake microphones`);
  for (const n of COUNTS) await runSize(browser, stack, n);
} finally {
  await browser?.close();
  await stack.stop();
}
