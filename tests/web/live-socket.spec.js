// The live chat socket in the page, two people against the local backend:
// change notices, typing, reconnecting after a drop, losing access and the end
// of a session. Every page timer runs on the page clock, which stays paused
// unless a test moves it, so the 12-second sync never ticks here.
import { config } from '../support/stack.mjs';
import { expect, test } from './fixtures.js';
import { typer } from './features-world.js';

const TICKET_PATH = '/v1/live/ticket';
const START = new Date('2026-03-02T09:00:00Z');

// The core does not publish its backend address yet; until it does, the
// test page gets the configured one on the core object.
function lendBackendAddress(address) {
  let core;
  Object.defineProperty(window, 'VelmoConnected', {
    configurable: true,
    get: () => core,
    set(value) {
      core = value;
      if (value && !('backendUrl' in value)) value.backendUrl = address;
    },
  });
}

// Records each reconnect wait that the live script asks the page clock for.
function recordLiveWaits() {
  window.liveWaits = [];
  const schedule = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    if (ms >= 800 && /chat-realtime\.js/.test(new Error().stack)) window.liveWaits.push(ms);
    return schedule.call(this, fn, ms, ...rest);
  };
}

async function seedGroup(backend) {
  const seeded = await backend.control('seed', {
    users: ['alice', 'bob', 'carol', 'dave'].map((handle) => ({ handle, displayName: handle[0].toUpperCase() + handle.slice(1) })),
    groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob', 'carol', 'dave'] }],
  });
  const [alice, bob, carol, dave] = seeded.users;
  return { alice, bob, carol, dave, groupId: seeded.groups[0].id };
}

// A signed-in page on a paused clock, with the group conversation open, its
// live socket connected and both first message loads (the opening's and the
// socket's) answered. Keeps the page's ticket requests, message loads and the
// frames its sockets received.
async function openGroupPage(page, site, user, { init = [] } = {}) {
  await page.clock.install({ time: START });
  await page.clock.pauseAt(new Date(START.getTime() + 1_000));
  await page.addInitScript(lendBackendAddress, config.backendUrl);
  for (const script of init) await page.addInitScript(script);
  // The direct calls' notify socket asks tickets of its own; only the chat socket's count here.
  await page.route('**/beta/dm-calls.js*', (route) => route.abort());
  const tickets = [];
  const loads = [];
  const frames = [];
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (request.method() === 'POST' && pathname === TICKET_PATH) tickets.push(request);
    if (request.method() === 'GET' && pathname === '/v1/messages') loads.push(request);
  });
  page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) => frames.push(JSON.parse(payload).type)));
  await site.openClient(page, { token: user.token });
  await page.locator('#groupList .nav-item', { hasText: 'Weekend Crew' }).click();
  await expect(page.locator('#threadHeading')).toHaveText(/Weekend Crew/);
  await expect.poll(() => page.evaluate(() => window.VelmoLive.connected())).toBe(true);
  await expect.poll(() => loads.length).toBe(2);
  await Promise.all(loads.map((request) => request.response()));
  return { tickets, loads, frames };
}

const feedTexts = (page) => page.locator('#messages .message-text');
const sendAs = (backend, user, groupId, body) =>
  backend.ok('/v1/messages', { method: 'POST', token: user.token, body: { type: 'group', id: groupId, body } });

test("Alice's message reaches Bob's open conversation through chat-changed", async ({ page, site, backend }) => {
  const { alice, bob, groupId } = await seedGroup(backend);
  const { loads, frames } = await openGroupPage(page, site, bob);

  await sendAs(backend, alice, groupId, 'Pizza at eight?');
  await expect.poll(() => frames).toContain('chat-changed');
  // Page time moves in small steps, far from the sync's 12 s: only the notice
  // can bring the message in.
  let moved = 0;
  await expect
    .poll(async () => {
      await page.clock.runFor(50);
      moved += 50;
      return feedTexts(page).allTextContents();
    })
    .toEqual(['Pizza at eight?']);
  expect(moved).toBeLessThan(2_000);
  expect(loads).toHaveLength(3);
});

test('typing shows with the names of one, two and more people, and expires', async ({ page, browser, site, backend }) => {
  const { alice, bob, carol, dave, groupId } = await seedGroup(backend);
  await openGroupPage(page, site, bob);
  const aliceContext = await browser.newContext();
  const alicePage = await aliceContext.newPage();
  await openGroupPage(alicePage, site, alice);

  const line = page.locator('#velmoTypingIndicator');
  await expect(line).toBeHidden();
  expect(await page.evaluate(() => {
    const node = document.getElementById('velmoTypingIndicator');
    return [node.nextElementSibling?.id, node.getAttribute('role'), node.getAttribute('aria-live')];
  })).toEqual(['sendForm', 'status', 'off']);

  await alicePage.locator('#messageBody').pressSequentially('on my w');
  await expect(line).toBeVisible();
  await expect(line.locator('.velmo-typing-label')).toHaveText('Alice is typing…');
  await expect(line.locator('.velmo-typing-bubble i')).toHaveCount(3);

  const carolSocket = await typer(backend, carol, groupId);
  const daveSocket = await typer(backend, dave, groupId);
  carolSocket.typing(true);
  await expect(line).toHaveText('Alice and Carol are typing…');
  daveSocket.typing(true);
  await expect(line).toHaveText('Alice and Carol and others are typing…');

  // Alice stops writing: her page ends the signal after 2.8 s of its own time.
  await alicePage.clock.runFor(2_800);
  await expect(line).toHaveText('Carol and Dave are typing…');

  // Carol and Dave just go quiet: gone within 4.0–4.7 s of Bob's time.
  await page.clock.runFor(3_900);
  await expect(line).toHaveText('Carol and Dave are typing…');
  await page.clock.runFor(800);
  await expect(line).toBeHidden();

  carolSocket.close();
  daveSocket.close();
  await aliceContext.close();
});

test('a dropped socket reconnects with growing waits and the feed catches up', async ({ page, site, backend }) => {
  const { alice, bob, groupId } = await seedGroup(backend);
  const { tickets } = await openGroupPage(page, site, bob, { init: [recordLiveWaits] });
  await expect(feedTexts(page)).toHaveCount(0);
  const liveWaits = () => page.evaluate(() => window.liveWaits);

  await backend.control('fail', { path: TICKET_PATH, method: 'POST', status: 503, times: 3 });
  await backend.control('drop-sockets', { userId: bob.id });
  await expect.poll(() => page.evaluate(() => window.VelmoLive.connected())).toBe(false);
  await sendAs(backend, alice, groupId, 'one');
  await sendAs(backend, alice, groupId, 'two');

  // Each wait is taken on the page clock: nothing a moment before, one
  // attempt when it has passed.
  for (let attempt = 1; attempt <= 4; attempt += 1) {
    await expect.poll(liveWaits).toHaveLength(attempt);
    const wait = (await liveWaits())[attempt - 1];
    const before = tickets.length;
    await page.clock.runFor(Math.floor(wait) - 1);
    await page.waitForTimeout(50);
    expect(tickets).toHaveLength(before);
    await page.clock.runFor(2);
    await expect.poll(() => tickets.length).toBe(before + 1);
    if (attempt === 2) await sendAs(backend, alice, groupId, 'three');
  }
  expect(await liveWaits()).toEqual([800, 1440, 2592, 4665.6]);

  await expect.poll(() => page.evaluate(() => window.VelmoLive.connected())).toBe(true);
  await expect(feedTexts(page)).toHaveText(['one', 'two', 'three']);

  // The open brought the wait back to 800 ms.
  await backend.control('drop-sockets', { userId: bob.id });
  await expect.poll(liveWaits).toHaveLength(5);
  expect((await liveWaits())[4]).toBe(800);
});

test('removal from the group sends access-revoked and the view leaves the conversation', async ({ page, site, backend }) => {
  const { bob, groupId } = await seedGroup(backend);
  const { tickets, frames } = await openGroupPage(page, site, bob);

  await backend.control('remove-member', { type: 'group', id: groupId, userId: bob.id });
  await expect.poll(() => frames).toContain('access-revoked');
  await expect(page.locator('#liveToast')).toHaveText('Conversation access changed. Reopen the server to refresh its channels.');
  await expect(page.locator('#threadHeading')).toHaveText('Welcome to Velmo');
  expect(await page.evaluate(() => window.VelmoLive.connected())).toBe(false);
  await page.clock.runFor(30_000);
  expect(tickets).toHaveLength(1);
});

test('a revoked session stops the live layer instead of signing out again and again', async ({ page, site, backend }) => {
  const { bob } = await seedGroup(backend);
  const { tickets } = await openGroupPage(page, site, bob);

  await backend.control('revoke', { token: bob.token });
  await backend.control('drop-sockets', { userId: bob.id });
  await expect.poll(() => page.evaluate(() => window.VelmoLive.connected())).toBe(false);
  await page.clock.runFor(800);
  await expect(page.locator('#authFeedback')).toHaveText('Your Velmo session expired or was revoked. Sign in again.');
  await page.clock.runFor(60_000);
  await page.waitForTimeout(200);
  // One ticket for the first socket, one refused after the drop, no more.
  expect(tickets).toHaveLength(2);
});

test('a hidden page holds no socket; showing it again reconnects and reloads', async ({ page, site, backend }) => {
  const { alice, bob, groupId } = await seedGroup(backend);
  const { tickets } = await openGroupPage(page, site, bob);
  const setVisibility = (state) =>
    page.evaluate((value) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => value });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);

  await setVisibility('hidden');
  expect(await page.evaluate(() => window.VelmoLive.connected())).toBe(false);
  await sendAs(backend, alice, groupId, 'while you were away');
  await page.clock.runFor(30_000);
  expect(tickets).toHaveLength(1);
  await expect(feedTexts(page)).toHaveCount(0);

  await setVisibility('visible');
  await expect(feedTexts(page)).toHaveText(['while you were away']);
  await expect.poll(() => page.evaluate(() => window.VelmoLive.connected())).toBe(true);
  expect(tickets).toHaveLength(2);
});
