// Live delivery in the client page, run by bench/live-delivery on loopback:
//  1. the delay from Alice's send (her POST leaving this process) to the
//     message painted in Bob's open conversation, over MESSAGES messages
//     (default 200), each sent once the previous one is painted and a short
//     pause has passed, so that every message is measured on its own;
//  2. the time of one whole feed redraw with those messages;
//  3. the cost of a change notice that changes nothing in the feed (a member
//     joining or leaving the group): how many reloads and redraws it causes,
//     how long its reload takes, and the page's main-thread time per notice.
import { chromium } from '@playwright/test';
import { startStack } from '../tests/support/stack.mjs';
import { chromiumArgs } from '../tests/web/playwright.config.js';
import { ms, timingSummary as summary } from './lib/figures.mjs';

const MESSAGES = Number(process.env.MESSAGES || 200);
const NOTICES = Number(process.env.NOTICES || 100);
const PAUSE_MS = 250;
const TOKEN_KEY = 'velmo-free-token-v1';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const epochNow = () => performance.timeOrigin + performance.now();


// In Bob's page: the time (ms since the epoch) each message text was first
// painted, taken in the task that follows the frame drawing it.
function watchPaints() {
  window.paintedAt = {};
  const seen = (node) => {
    const text = node.querySelector?.('.message-text')?.textContent;
    if (!text || text in window.paintedAt) return;
    window.paintedAt[text] = null;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (window.paintedAt[text] = performance.timeOrigin + performance.now());
      channel.port2.postMessage(null);
    });
  };
  new MutationObserver((records) => {
    for (const record of records) for (const node of record.addedNodes) seen(node);
  }).observe(document.getElementById('messages'), { childList: true });
}

// In Bob's page: the arrival of each "chat-changed" frame, the start and end
// of each background reload (recorded once it has ended), and every change made to the
// message area.
function watchNotices() {
  window.notices = { frames: [], reloads: [], mutations: 0 };
  const core = window.VelmoConnected;
  const load = core.loadMessages;
  core.loadMessages = (force) => {
    const started = performance.now();
    return load(force).finally(() => window.notices.reloads.push([started, performance.now()]));
  };
  new MutationObserver((records) => (window.notices.mutations += records.length)).observe(document.getElementById('messages'), {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
  });
}

function trackFrames() {
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (window.notices && String(event.data).includes('"chat-changed"')) window.notices.frames.push(performance.now());
      });
    }
  };
}

async function mainThreadMs(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const value = (name) => metrics.find((metric) => metric.name === name).value * 1000;
  return { task: value('TaskDuration'), script: value('ScriptDuration'), layout: value('LayoutDuration') };
}

async function main() {
  const stack = await startStack();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  try {
    const { client } = stack;
    const seeded = await client.control('seed', {
      users: [
        { handle: 'alice', displayName: 'Alice' },
        { handle: 'bob', displayName: 'Bob' },
        { handle: 'carol', displayName: 'Carol' },
      ],
      groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
    });
    const [alice, bob, carol] = seeded.users;
    const groupId = seeded.groups[0].id;

    const page = await browser.newPage();
    await page.addInitScript(([key, token]) => sessionStorage.setItem(key, token), [TOKEN_KEY, bob.token]);
    await page.addInitScript(trackFrames);
    await page.goto(`${stack.websiteOrigin}/beta/`);
    await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
    await page.waitForFunction(() => window.VelmoLive.connected());
    await page.evaluate(watchPaints);

    const delays = [];
    for (let i = 1; i <= MESSAGES; i += 1) {
      const text = `bench message ${i}`;
      const sentAt = epochNow();
      await client.ok('/v1/messages', { method: 'POST', token: alice.token, body: { type: 'group', id: groupId, body: text } });
      const painted = await page.waitForFunction((wanted) => window.paintedAt[wanted] || false, text, { polling: 5 });
      delays.push((await painted.jsonValue()) - sentAt);
      await pause(PAUSE_MS);
    }
    console.log(`live delivery, Alice's send to the message painted in Bob's page (${MESSAGES} messages, loopback):`);
    console.log(`  ${summary(delays)}`);

    // One redraw of the whole feed, as every changed load makes it, up to
    // the layout that placing the scroll position forces.
    const renders = await page.evaluate(() => {
      const times = [];
      for (let i = 0; i < 30; i += 1) {
        const start = performance.now();
        window.VelmoConnected.renderFeed();
        void document.getElementById('messages').scrollHeight;
        times.push(performance.now() - start);
      }
      return times;
    });
    console.log(`feed redraw with ${MESSAGES} messages (30 redraws): ${summary(renders)}`);

    // Change notices that leave the feed as it is.
    await page.evaluate(watchNotices);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const before = await mainThreadMs(cdp);
    for (let i = 0; i < NOTICES; i += 1) {
      if (i % 2 === 0) await client.ok(`/v1/groups/${groupId}/invite`, { method: 'POST', token: alice.token, body: { handle: carol.handle } });
      else await client.control('remove-member', { type: 'group', id: groupId, userId: carol.id });
      await pause(PAUSE_MS);
    }
    // The page has taken in every notice once each one's frame has arrived and a reload
    // begun after the last frame has finished. Frames that arrive close together share a
    // reload, so the number of reloads says nothing about this.
    await page.waitForFunction(
      (count) => {
        const { frames, reloads } = window.notices;
        return frames.length >= count && reloads.some(([start]) => start >= frames[count - 1]);
      },
      NOTICES,
      { polling: 50, timeout: 120_000 },
    );
    const after = await mainThreadMs(cdp);
    const notices = await page.evaluate(() => window.notices);
    const reloadMs = notices.reloads.map(([start, end]) => end - start);
    // Each frame is served by the first reload that began after it arrived.
    const frameToDone = notices.frames.map((at) => notices.reloads.find(([start]) => start >= at)[1] - at);
    const perNotice = (key) => ms((after[key] - before[key]) / NOTICES);
    console.log(`an incoming chat-changed with nothing changed (${NOTICES} notices, ${MESSAGES} messages in the feed):`);
    console.log(`  frames received ${notices.frames.length}, reloads ${notices.reloads.length}, changes to the message area ${notices.mutations}`);
    console.log(`  reload (request, parse, fingerprint): ${summary(reloadMs)}`);
    console.log(`  frame to reload done (includes the 70 ms pacing wait): ${summary(frameToDone)}`);
    console.log(`  page main thread per notice: tasks ${perNotice('task')}, script ${perNotice('script')}, layout ${perNotice('layout')}`);
  } finally {
    await browser.close();
    await stack.stop();
  }
}

await main();
