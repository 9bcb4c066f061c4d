// The measuring half of bench/feed-render (run it through that script). Seeds
// a group conversation of 1,000 messages, opens the client in Chromium twice
// (the core's plain feed alone, then the page as served, where the chat tools
// draw the feed) and prints the median and 95th percentile of each step.
import { chromium } from '@playwright/test';
import { startStack } from '../tests/support/stack.mjs';
import { chromiumArgs } from '../tests/web/playwright.config.js';

const MESSAGES = 1000;
const RUNS = Number(process.argv[2] || 15);

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms`;
}

async function seedConversation(client) {
  const seeded = await client.control('seed', {
    users: [
      { handle: 'reader', displayName: 'Reader' },
      { handle: 'writer', displayName: 'Writer Person' },
    ],
    groups: [{ name: 'Long Thread', owner: 'reader', members: ['writer'] }],
  });
  const [group] = seeded.groups;
  const start = 1_700_000_000;
  const messages = Array.from({ length: MESSAGES }, (_, index) => ({
    type: 'group',
    id: group.id,
    sender: index % 3 === 0 ? 'reader' : 'writer',
    body: `Message ${index}: ${'a fairly ordinary line of chat text '.repeat(1 + (index % 4))}`.trim(),
    createdAt: start + index * 30,
  }));
  await client.control('seed', { messages });
  return seeded.users[0].token;
}

// Runs in the page: each step timed with the page's own clock. The draw is
// counted until the next frame, so style and layout of the new rows are in.
async function measureInPage({ runs }) {
  const core = window.VelmoConnected;
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const group = core.getState().groups.find((entry) => entry.name === 'Long Thread');
  const results = { open: [], redraw: [], unchanged: [], mutations: 0, rows: 0 };
  for (let run = 0; run < runs; run += 1) {
    core.goHome();
    await nextFrame();
    let started = performance.now();
    await core.openDirectRoom(group);
    await nextFrame();
    results.open.push(performance.now() - started);
    results.rows = document.querySelectorAll('#messages article, #messages .message').length;

    started = performance.now();
    core.renderFeed();
    await nextFrame();
    results.redraw.push(performance.now() - started);

    const observer = new MutationObserver((records) => (results.mutations += records.length));
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    started = performance.now();
    await core.loadMessages(false);
    results.unchanged.push(performance.now() - started);
    await nextFrame();
    observer.disconnect();
  }
  return results;
}

async function measurePage(browser, origin, token, { chatTools }) {
  const page = await browser.newPage();
  // Only the measured loads run: no live socket, and the 12-second sync
  // (which skips its work while the page is hidden) never redraws the
  // navigation in the middle of a measurement.
  await page.route('**/v1/live/ticket', (route) => route.abort('connectionrefused'));
  if (!chatTools) await page.route('**/beta/features.js*', (route) => route.abort());
  await page.addInitScript(() => Object.defineProperty(document, 'visibilityState', { get: () => 'hidden' }));
  await page.addInitScript((value) => sessionStorage.setItem('velmo-free-token-v1', value), token);
  await page.goto(`${origin}/beta/`);
  await page.waitForSelector('#appView:not(.hidden)');
  // One unmeasured run warms the caches and the engine.
  await page.evaluate(measureInPage, { runs: 1 });
  const results = await page.evaluate(measureInPage, { runs: RUNS });
  await page.close();
  return results;
}

const stack = await startStack();
let browser;
try {
  const token = await seedConversation(stack.client);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  console.log(`feed-render: ${MESSAGES} messages, ${RUNS} runs per figure, Chromium ${browser.version()}`);
  for (const [label, chatTools] of [['core plain feed', false], ['page as served (chat tools feed)', true]]) {
    const results = await measurePage(browser, stack.websiteOrigin, token, { chatTools });
    console.log(`${label}: ${results.rows} message rows drawn`);
    console.log(`  open conversation (GET /v1/messages + forced draw, to next frame): ${summary(results.open)}`);
    console.log(`  redraw of the loaded feed (renderFeed, to next frame):           ${summary(results.redraw)}`);
    console.log(`  background re-read, fingerprint unchanged:                      ${summary(results.unchanged)}`);
    console.log(`  DOM mutations during the unchanged re-reads: ${results.mutations}`);
    if (results.rows !== MESSAGES || results.mutations !== 0) process.exitCode = 1;
  }
} finally {
  await browser?.close();
  await stack.stop();
}
