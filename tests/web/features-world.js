// Shared by the chat tools' browser tests: people opening the client on a
// paused page clock with the chat tools loaded, moving page time only in
// small steps (far from the 12-second sync) until a live change has arrived,
// sending as another person straight through the backend, and stand-ins for
// the browser's notification, audio and focus services.
import WebSocket from 'ws';
import { config, readCerts } from '../support/stack.mjs';
import { expect } from './fixtures.js';

export { feedTexts, PNG_PIXEL, seedWorld } from './core-world.js';

export const START = new Date('2026-03-02T09:00:00Z');

// Alice and Bob in their group chat "Weekend Crew"; CREW_AND_SERVER adds the server
// "Night Owl Club" they both belong to.
export const CREW = {
  users: [
    { handle: 'alice', displayName: 'Alice' },
    { handle: 'bob', displayName: 'Bob' },
  ],
  groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
};
export const CREW_AND_SERVER = {
  ...CREW,
  spaces: [{ name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general', topic: '', category: '' }] }],
};

// Message loads of each page: how many were asked for, and how many answered.
const loads = new WeakMap();

function countLoads(page) {
  const count = { asked: 0, answered: 0 };
  const isLoad = (request) => request.method() === 'GET' && new URL(request.url()).pathname === '/v1/messages';
  page.on('request', (request) => isLoad(request) && (count.asked += 1));
  page.on('requestfinished', (request) => isLoad(request) && (count.answered += 1));
  page.on('requestfailed', (request) => isLoad(request) && (count.answered += 1));
  loads.set(page, count);
}

// The chat tools are under test on their own: the settings module, which
// would sync the alert switches with the account, stays out.
export async function openOnClock(page, site, user, { query = '' } = {}) {
  countLoads(page);
  await page.route('**/beta/user-settings.js*', (route) => route.abort());
  await page.clock.install({ time: START });
  await page.clock.pauseAt(new Date(START.getTime() + 1_000));
  await site.openClient(page, { token: user.token, query });
  await expect(page.locator('#appView')).toBeVisible();
}

// Opening a conversation loads it twice: the opening's forced load and the
// live socket's first reload. Both have answered when this returns, so a
// message sent afterwards reaches the page as news.
async function settleOpening(page, before) {
  await expect.poll(() => page.evaluate(() => window.VelmoLive.connected())).toBe(true);
  await expect.poll(() => loads.get(page).asked).toBeGreaterThanOrEqual(before + 2);
  await expect.poll(() => loads.get(page).answered === loads.get(page).asked).toBe(true);
}

// Group chats are listed in the sidebar outside a server only.
export async function openGroup(page, name) {
  const before = loads.get(page).asked;
  if (!(await page.locator('#groupList').isVisible())) await page.locator('#homeNav').click();
  await page.locator('#groupList .nav-item', { hasText: name }).click();
  await expect(page.locator('#threadHeading')).toContainText(name);
  await settleOpening(page, before);
}

export async function openServer(page, name) {
  const before = loads.get(page).asked;
  await page.locator(`#spaceRail .rail-btn[title="${name}"]`).click();
  await expect(page.locator('#crumbSpace')).toHaveText(name);
  await settleOpening(page, before);
}

// A second person in a browser context of their own, signed in on a paused clock.
export async function personPage(browser, site, user, options) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await openOnClock(page, site, user, options);
  return page;
}

// Lets page time pass in 50 ms steps until `check` answers true: a change
// notice is answered by a reload at least 70 ms later.
export async function stepUntil(page, check) {
  await expect
    .poll(async () => {
      await page.clock.runFor(50);
      return check();
    })
    .toBe(true);
}

export const sendAs = (backend, user, room, body) =>
  backend.ok('/v1/messages', { method: 'POST', token: user.token, body: { type: room.type, id: room.id, body } });

export const rowOf = (page, text) => page.locator('#messages .message', { has: page.locator('.message-text', { hasText: text }) });

// The bodies of the message posts a page sends.
export function recordPosts(page) {
  const posts = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === '/v1/messages') posts.push(request.postDataJSON());
  });
  return posts;
}

// Notification and audio stand-ins that record what the page asks of them,
// and a window focus the test sets (`window.pageFocused`, false at first:
// the window is behind another one).
export function stubAlertServices() {
  window.alertLog = { notifications: [], tones: [], permissionAsked: 0 };
  window.pageFocused = false;
  document.hasFocus = () => window.pageFocused === true;
  window.Notification = class {
    static permission = 'granted';
    static nextAnswer = 'granted';
    static async requestPermission() {
      window.alertLog.permissionAsked += 1;
      return window.Notification.nextAnswer;
    }
    constructor(title, options) {
      window.alertLog.notifications.push({ title, body: options.body, tag: options.tag });
    }
    close() {}
  };
  window.AudioContext = class {
    constructor() {
      this.notes = [];
      this.currentTime = 0;
      this.destination = {};
      window.alertLog.tones.push(this.notes);
    }
    createOscillator() {
      const note = { frequency: {}, connect() {}, start: (at) => this.notes.push([note.frequency.value, at]), stop() {} };
      return note;
    }
    createGain() {
      return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} };
    }
    close() {
      return Promise.resolve();
    }
  };
}

export const alertLog = (page) => page.evaluate(() => window.alertLog);

// A member who only sends typing frames to a group, over a socket of their own.
export async function typer(backend, user, groupId) {
  const { ticket } = await backend.ok('/v1/live/ticket', { method: 'POST', token: user.token, body: { kind: 'group', id: groupId, mode: 'chat' } });
  const url = `${config.backendUrl.replace(/^https:/, 'wss:')}/v1/live?ticket=${encodeURIComponent(ticket)}`;
  const socket = new WebSocket(url, { ca: readCerts().ca });
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  return {
    typing: (active) => socket.send(JSON.stringify({ type: 'typing', active })),
    close: () => socket.close(),
  };
}
