// The measuring half of bench/speaking-marks (run it through that script).
// One signed-in page shows a voice room's scene with N people (10 by default)
// where the room view sits, and the scene is told who speaks the way speaking
// detection tells it: every person starts speaking on a loud sample and stops
// once its hold runs out, at the rhythm the benchmarks' fake microphone beeps
// at (430 ms of every 500 ms, each person a little after the one before).
// Over 10 s each it prints the page's renderer CPU and the GPU process's CPU:
// with nobody speaking, with everyone speaking, and with everyone speaking
// while reduced motion is asked for (the wiggle and the halo stand still).
import { chromium } from '@playwright/test';
import { setTimeout as pause } from 'node:timers/promises';
import { startStack } from '../tests/support/stack.mjs';
import { chromiumArgs } from '../tests/web/playwright.config.js';
import { openSignedIn, openSpace } from './lib/call-pages.mjs';
import { browserCpu, load, load1 } from './lib/figures.mjs';

const N = Math.max(1, Number(process.argv[2] || 10));
const WINDOW_MS = 10_000;
const SETTLE_MS = 2_000;
const BEEP_MS = 500;
const LOUD_MS = 430;
const STAGGER_MS = 47;

// In the page: the scene with `count` people where the room view sits.
function showScene(count) {
  document.getElementById('appView').classList.add('velmo-voice-view-active');
  const display = document.querySelector('#velmoVoiceWorkspace .velmo-voice-content');
  const people = Array.from({ length: count }, (_, i) => ({
    id: `person-${i}`, name: `Caller ${i + 1}`, signalKey: i === 0 ? 'self' : `peer-${i}`, muted: false,
  }));
  window.VelmoVoiceSpaces.render({ display, roomName: 'Lounge', roomId: 'bench-room', joined: true, connected: true, people });
  return people.map((p) => p.signalKey);
}

// In the page: reports speaking every 110 ms, as speaking detection samples,
// and only on a change, as it reports; answers a function that stops it.
function startSpeaking([keys, beep, loud, stagger]) {
  const started = performance.now();
  const talking = new Map();
  const timer = setInterval(() => {
    const now = performance.now() - started;
    keys.forEach((key, i) => {
      const speaking = (now + i * stagger) % beep < loud;
      if (talking.get(key) === speaking) return;
      talking.set(key, speaking);
      window.VelmoVoiceSpaces.activity(key, speaking, speaking ? 0.6 : 0);
    });
  }, 110);
  window.stopBenchSpeaking = () => {
    clearInterval(timer);
    for (const key of keys) window.VelmoVoiceSpaces.activity(key, false, 0);
  };
}

// The browser holds one page, so its renderers are that page's.
async function cpuWindow(cdp) {
  const before = await browserCpu(cdp);
  const start = Date.now();
  await pause(WINDOW_MS);
  const after = await browserCpu(cdp);
  const seconds = (Date.now() - start) / 1000;
  const percent = (field) => `${(((after[field] - before[field]) / seconds) * 100).toFixed(1)} %`;
  return `renderer ${percent('renderer').padEnd(9)} GPU process ${percent('gpu').padEnd(9)} [load ${load1()}]`;
}

const stack = await startStack();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
try {
  const handle = `marks${Date.now() % 100000}`;
  const seeded = await stack.client.control('seed', {
    users: [{ handle, displayName: 'Bench' }],
    spaces: [{ name: 'Bench', owner: handle, channels: [{ name: 'general' }], voiceRooms: [{ name: 'Lounge' }] }],
  });
  const page = await openSignedIn(browser, stack.websiteOrigin, seeded.users[0].token);
  await openSpace(page, seeded.spaces[0].id);
  const keys = await page.evaluate(showScene, N);
  const cdp = await browser.newBrowserCDPSession();

  console.log(`speaking-marks: a scene of ${N} people, ${WINDOW_MS / 1000} s windows; ${load()}`);
  await pause(SETTLE_MS);
  console.log(`  nobody speaking              ${await cpuWindow(cdp)}`);
  await page.evaluate(startSpeaking, [keys, BEEP_MS, LOUD_MS, STAGGER_MS]);
  await pause(SETTLE_MS);
  console.log(`  everyone speaking            ${await cpuWindow(cdp)}`);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await pause(SETTLE_MS);
  console.log(`  the same, reduced motion     ${await cpuWindow(cdp)}`);
  await page.evaluate(() => window.stopBenchSpeaking());
} finally {
  await browser.close();
  await stack.stop();
}
