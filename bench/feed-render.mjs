// The measuring half of bench/feed-render (run it through that script). Seeds
// a group conversation of 1,000 messages, opens the client in Chromium three
// times (the core's plain feed alone; the page as served, where the chat tools
// draw the feed; the same page without the identity layer; and the page as
// served with the details drawer open beside the feed) and prints the median
// and 95th percentile of each step. Then times one refresh pass of the
// identity layer over 2,000 bound elements, through to their repaint.
import { chromium } from '@playwright/test';
import { DEFAULT_STYLE } from '../tests/support/appearance.mjs';
import { startStack } from '../tests/support/stack.mjs';
import { chromiumArgs } from '../tests/web/playwright.config.js';
import { quantile } from './lib/figures.mjs';

const MESSAGES = 1000;
const RUNS = Number(process.argv[2] || 15);
const PASS_PEOPLE = 40;
const PASS_ELEMENTS = 2000;

const summary = (values) => `median ${quantile(values, 0.5).toFixed(1)} ms, p95 ${quantile(values, 0.95).toFixed(1)} ms`;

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
async function measureInPage({ runs, drawer }) {
  const core = window.VelmoConnected;
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const group = core.getState().groups.find((entry) => entry.name === 'Long Thread');
  const results = { open: [], redraw: [], unchanged: [], mutations: 0, rows: 0 };
  for (let run = 0; run < runs; run += 1) {
    core.goHome();
    await nextFrame();
    let started = performance.now();
    await core.openDirectRoom(group);
    if (drawer) window.VelmoContextDetails.open();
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

async function measurePage(browser, origin, token, { chatTools, identity = true, drawer = false }) {
  const page = await browser.newPage();
  // Only the measured loads run: no live socket, and the 12-second sync
  // (which skips its work while the page is hidden) never redraws the
  // navigation in the middle of a measurement.
  await page.route('**/v1/live/ticket', (route) => route.abort('connectionrefused'));
  if (!chatTools) await page.route('**/beta/features.js*', (route) => route.abort());
  if (!identity) await page.route('**/beta/profile-appearance.js*', (route) => route.abort());
  await page.addInitScript(() => Object.defineProperty(document, 'visibilityState', { get: () => 'hidden' }));
  await page.addInitScript((value) => sessionStorage.setItem('velmo-free-token-v1', value), token);
  await page.goto(`${origin}/beta/`);
  await page.waitForSelector('#appView:not(.hidden)');
  // One unmeasured run warms the caches and the engine.
  await page.evaluate(measureInPage, { runs: 1, drawer });
  const results = await page.evaluate(measureInPage, { runs: RUNS, drawer });
  await page.close();
  return results;
}

// People whose appearance the pass looks up again; they save a new plate and
// frame before every pass, so each pass ends with every element repainted.
async function seedPeople(client) {
  const users = Array.from({ length: PASS_PEOPLE }, (_, index) => ({ handle: `person${index}`, displayName: `Person ${index}` }));
  return (await client.control('seed', { users })).users;
}

const LOOKS = [
  { nameplate: 'ember', frame: 'orbit' },
  { nameplate: 'sunburst', frame: 'halo' },
];
const saveLook = (client, people, look) =>
  Promise.all(people.map((person) => client.ok('/v1/profile-style', { method: 'PATCH', token: person.token, body: { ...DEFAULT_STYLE, ...look } })));

// Runs in the page, whose clock is moved on by `window.clockOffset` ms so
// that the cache expires without waiting: binds the elements once, or moves
// time past the cache's life, runs one pass and waits for the repaint.
async function passInPage({ ids, elements, look }) {
  const holder = document.getElementById('passProbes') || document.body.appendChild(Object.assign(document.createElement('div'), { id: 'passProbes' }));
  const nodes = holder.children;
  const shows = (node) => (node.dataset.velmoIdentityRole === 'name' ? node.dataset.ciPlate === look.nameplate : node.dataset.ciFrame === look.frame);
  const painted = () => Array.prototype.every.call(nodes, shows);
  const settle = () => new Promise((resolve) => {
    const check = () => (painted() ? resolve() : requestAnimationFrame(check));
    check();
  });
  if (nodes.length === 0) {
    for (let index = 0; index < elements; index += 1) {
      const node = holder.appendChild(document.createElement('span'));
      window.VelmoIdentity.bind(node, ids[index % ids.length], index % 2 ? 'avatar' : 'name');
    }
    await settle();
    return null;
  }
  window.clockOffset += 36_000;
  const started = performance.now();
  window.VelmoIdentity.refreshVisible();
  const pass = performance.now() - started;
  await settle();
  return { pass, repainted: performance.now() - started };
}

async function measurePass(browser, origin, client, token) {
  const people = await seedPeople(client);
  const ids = people.map((person) => person.id);
  await saveLook(client, people, LOOKS[0]);
  const page = await browser.newPage();
  await page.route('**/v1/live/ticket', (route) => route.abort('connectionrefused'));
  await page.addInitScript(() => {
    window.clockOffset = 0;
    const realNow = Date.now;
    Date.now = () => realNow() + window.clockOffset;
  });
  await page.addInitScript((value) => sessionStorage.setItem('velmo-free-token-v1', value), token);
  await page.goto(`${origin}/beta/`);
  await page.waitForSelector('#appView:not(.hidden)');
  await page.evaluate(passInPage, { ids, elements: PASS_ELEMENTS, look: LOOKS[0] });
  const results = { pass: [], repainted: [] };
  for (let run = 0; run <= RUNS; run += 1) {
    const look = LOOKS[(run + 1) % 2];
    await saveLook(client, people, look);
    const timing = await page.evaluate(passInPage, { ids, elements: PASS_ELEMENTS, look });
    // The first pass warms up and is not counted.
    if (run > 0) for (const key of Object.keys(results)) results[key].push(timing[key]);
  }
  await page.close();
  return results;
}

const stack = await startStack();
let browser;
try {
  const token = await seedConversation(stack.client);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  console.log(`feed-render: ${MESSAGES} messages, ${RUNS} runs per figure, Chromium ${browser.version()}`);
  const pages = [
    ['core plain feed', { chatTools: false }],
    ['page as served (chat tools feed, identity layer)', { chatTools: true }],
    ['page without the identity layer (chat tools feed)', { chatTools: true, identity: false }],
    ['page as served, details drawer open', { chatTools: true, drawer: true }],
  ];
  for (const [label, options] of pages) {
    const results = await measurePage(browser, stack.websiteOrigin, token, options);
    console.log(`${label}: ${results.rows} message rows drawn`);
    console.log(`  open conversation (GET /v1/messages + forced draw, to next frame): ${summary(results.open)}`);
    console.log(`  redraw of the loaded feed (renderFeed, to next frame):           ${summary(results.redraw)}`);
    console.log(`  background re-read, fingerprint unchanged:                      ${summary(results.unchanged)}`);
    console.log(`  DOM mutations during the unchanged re-reads: ${results.mutations}`);
    if (results.rows !== MESSAGES || results.mutations !== 0) process.exitCode = 1;
  }
  const pass = await measurePass(browser, stack.websiteOrigin, stack.client, token);
  console.log(`identity refresh pass: ${PASS_ELEMENTS} bound elements of ${PASS_PEOPLE} people, every entry expired`);
  console.log(`  the pass itself (prune, queue the lookups):                      ${summary(pass.pass)}`);
  console.log(`  pass to every element repainted (one query of ${PASS_PEOPLE} ids):         ${summary(pass.repainted)}`);
} finally {
  await browser?.close();
  await stack.stop();
}
