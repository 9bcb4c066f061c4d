// Direct calls end to end: ringing through the notify socket, answering into
// the call engine, every way a call ends, expiry, a second call, the socket's
// recovery, stray frames and the system notification of a hidden page.
import { expect, test } from './fixtures.js';
import { closeAll, connectedPeers, directWorld, packetsIn } from './call-world.js';

// Keeps every live socket the page opens and every dm-call frame it receives.
function watchSockets() {
  window.liveSockets = [];
  window.callFrames = [];
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      window.liveSockets.push(this);
      this.addEventListener('message', (event) => {
        try {
          const frame = JSON.parse(event.data);
          if (frame.type === 'dm-call') window.callFrames.push(frame.call);
        } catch { /* not JSON */ }
      });
    }
  };
}

// Notifications that record themselves, and a page whose visibility the test sets.
function fakeNotifications() {
  window.notices = [];
  window.pageHidden = false;
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (window.pageHidden ? 'hidden' : 'visible') });
  window.Notification = class {
    static permission = 'default';
    static async requestPermission() {
      window.Notification.permission = 'granted';
      return 'granted';
    }
    constructor(title, options) {
      Object.assign(this, { title, ...options, closed: false });
      window.notices.push(this);
    }
    close() {
      this.closed = true;
    }
  };
}

const panel = (page) => page.locator('#velmoCallPanel');
const pressCall = (page, name) => page.getByRole('button', { name }).click();
const status = (page) => page.evaluate(() => window.VelmoVoice.getStatus());
const toast = (page) => page.locator('#liveToast');

// Hands a frame to every open live socket of the page, as the backend would.
const inject = (page, frame) => page.evaluate((data) => {
  for (const socket of window.liveSockets) if (socket.readyState === WebSocket.OPEN) socket.dispatchEvent(new MessageEvent('message', { data }));
}, JSON.stringify(frame));

async function expectRinging(bob, name, mode = 'voice') {
  await expect(panel(bob)).toBeVisible();
  await expect(panel(bob).locator('strong')).toHaveText(name);
  await expect(panel(bob).locator('small')).toHaveText(`Incoming ${mode} call`);
  await expect(panel(bob).locator('.velmo-call-action')).toHaveText(['Answer', 'Decline']);
}

test('a video call rings, is answered and connects both with sound and the caller\'s camera; the room view hides the panel; End call ends it for both', async ({ browser, backend, site }) => {
  const { pages, people } = await directWorld({ browser, backend, site }, { inits: [watchSockets] });
  const { alice, bob } = pages;
  try {
    const start = alice.locator('#velmoStartVideo');
    await expect(alice.locator('.top-actions > .velmo-call-top')).toHaveText(['☎  Voice call', '▣  Video']);
    await expect(alice.locator('#velmoStartVoice')).toHaveAttribute('title', 'Start private voice call');
    await expect(start).toHaveAttribute('title', 'Start private video call');
    expect(await alice.evaluate(() => document.querySelector('#velmoStartVideo').nextElementSibling.id)).toBe('searchMembers');
    // Only a direct conversation offers a call.
    await alice.evaluate(() => window.VelmoConnected.goHome());
    await expect(start).toBeHidden();
    await alice.evaluate(() => window.VelmoConnected.openDirectRoom(window.VelmoConnected.getState().groups[0]));

    await start.click();
    await expect(panel(alice).locator('small')).toHaveText('Calling…');
    await expect(panel(alice).locator('.velmo-call-action.danger')).toHaveText('Cancel call');
    await expect(panel(alice).locator('.velmo-call-symbol')).toHaveText('▣');
    await expectRinging(bob, 'Alice', 'video');
    await expect(panel(bob).locator('strong')).toHaveClass(/velmo-user-text/);
    await expect(panel(bob).locator('.velmo-call-action.primary')).toHaveText('Answer');
    await expect(panel(bob)).toHaveAttribute('aria-live', 'polite');

    await panel(bob).getByRole('button', { name: 'Answer' }).click();
    for (const page of [alice, bob]) {
      await expect.poll(() => connectedPeers(page)).toBe(1);
      await expect.poll(() => packetsIn(page)).toBeGreaterThan(0);
      // Each side is in its room's view, which shows the call in the panel's place.
      await expect(page.locator('#appView')).toHaveClass(/velmo-voice-view-active/);
      await expect(panel(page)).toBeHidden();
    }
    await expect.poll(async () => (await status(alice)).camera).toBe(true);

    // Back in the conversation, the panel offers the call's controls.
    await bob.evaluate(() => window.VelmoConnected.openDirectRoom(window.VelmoConnected.getState().groups.find((g) => g.other_handle === 'alice')));
    await expect(panel(bob).locator('small')).toHaveText('In call · connected');
    await expect(panel(bob).locator('.velmo-call-action')).toHaveText(['Mute', 'Deafen', 'Camera off', 'Share screen', 'End call']);
    await expect(panel(bob).locator('.velmo-call-footer button')).toHaveText(['Open conversation', 'Enable alerts', 'Connection']);
    await panel(bob).getByRole('button', { name: 'Mute' }).click();
    await expect(panel(bob).getByRole('button', { name: 'Unmute' })).toBeVisible();
    expect((await status(bob)).muted).toBe(true);
    // Open conversation brings the call's room view back, which hides the panel again.
    await panel(bob).getByRole('button', { name: 'Open conversation' }).click();
    await expect(bob.locator('#appView')).toHaveClass(/velmo-voice-view-active/);
    await expect(panel(bob)).toBeHidden();
    await bob.evaluate(() => window.VelmoConnected.openDirectRoom(window.VelmoConnected.getState().groups.find((g) => g.other_handle === 'alice')));

    await panel(bob).getByRole('button', { name: 'End call' }).click();
    await expect(panel(bob)).toBeHidden();
    await expect(toast(alice)).toHaveText('Call ended');
    await expect.poll(async () => (await status(alice)).room).toBeNull();
    expect((await status(bob)).room).toBeNull();
    await expect(toast(bob)).not.toHaveText('Call ended');
    // The backend holds the call as ended and lists no live one.
    expect(await alice.evaluate(() => window.callFrames.at(-1).status)).toBe('ended');
    expect((await backend.ok('/v1/direct-calls', { token: people.alice.token })).calls).toEqual([]);
  } finally {
    await closeAll(Object.values(pages));
  }
});

test('a decline gives the caller "Call declined"; a cancel while ringing gives the callee "Call ended"; neither side toasts its own step', async ({ browser, backend, site }) => {
  const { pages } = await directWorld({ browser, backend, site }, { inits: [watchSockets] });
  const { alice, bob } = pages;
  const lastFrame = (page) => page.evaluate(() => window.callFrames.at(-1)?.status);
  try {
    await pressCall(alice, '☎  Voice call');
    await expectRinging(bob, 'Alice');
    await expect.poll(async () => (await status(alice)).room).not.toBeNull();
    await panel(bob).getByRole('button', { name: 'Decline' }).click();
    await expect(panel(bob)).toBeHidden();
    await expect(toast(alice)).toHaveText('Call declined');
    await expect.poll(() => lastFrame(bob)).toBe('declined');
    await expect(panel(alice)).toBeHidden();
    await expect.poll(async () => (await status(alice)).room).toBeNull();
    await expect(toast(bob)).toHaveText('');

    await pressCall(alice, '☎  Voice call');
    await expectRinging(bob, 'Alice');
    await panel(alice).getByRole('button', { name: 'Cancel call' }).click();
    await expect(panel(alice)).toBeHidden();
    await expect(toast(bob)).toHaveText('Call ended');
    await expect(panel(bob)).toBeHidden();
    await expect.poll(async () => (await status(alice)).room).toBeNull();
    await expect.poll(() => lastFrame(alice)).toBe('ended');
    await expect(toast(alice)).toHaveText('Call declined');
  } finally {
    await closeAll(Object.values(pages));
  }
});

test('leaving the room from the call view ends the call for the other side', async ({ browser, backend, site }) => {
  const { pages } = await directWorld({ browser, backend, site }, { inits: [watchSockets] });
  const { alice, bob } = pages;
  try {
    await pressCall(alice, '☎  Voice call');
    await panel(bob).getByRole('button', { name: 'Answer' }).click();
    await expect.poll(() => connectedPeers(alice)).toBe(1);
    await alice.getByRole('button', { name: 'Disconnect from voice' }).click();
    await expect(toast(bob)).toHaveText('Call ended');
    await expect.poll(async () => (await status(bob)).room).toBeNull();
    expect(await bob.evaluate(() => window.callFrames.at(-1).status)).toBe('ended');
    expect(await alice.evaluate(() => window.VelmoDirectCalls.getCurrent())).toBeNull();
  } finally {
    await closeAll(Object.values(pages));
  }
});

test('a refused session forgets a ringing call on both sides at once, without a request about it', async ({ browser, backend, site }) => {
  const { pages, people } = await directWorld({ browser, backend, site });
  const { alice, bob } = pages;
  try {
    await pressCall(alice, '☎  Voice call');
    await expectRinging(bob, 'Alice');
    await expect.poll(async () => (await status(alice)).room).not.toBeNull();
    const asked = [];
    for (const [name, page] of Object.entries(pages)) {
      page.on('request', (request) => { if (request.url().includes('/v1/direct-calls')) asked.push(`${name} ${request.method()}`); });
      await backend.control('revoke', { userId: people[name].id });
      await page.evaluate(() => window.VelmoConnected.request('/v1/me').catch(() => null));
      await expect(page.locator('#authView')).toBeVisible();
      await expect(panel(page)).toBeHidden();
      expect(await page.evaluate(() => window.VelmoDirectCalls.getCurrent())).toBeNull();
    }
    expect((await status(alice)).room).toBeNull();
    expect(asked).toEqual([]);
  } finally {
    await closeAll(Object.values(pages));
  }
});

test('a call past its expiry vanishes from both sides within 2.5 s, with no request and no toast', async ({ browser, backend, site }) => {
  const { pages } = await directWorld({ browser, backend, site }, { clock: true });
  const { alice, bob } = pages;
  try {
    await pressCall(alice, '☎  Voice call');
    await expectRinging(bob, 'Alice');
    await expect.poll(async () => (await status(alice)).connected).toBe(true);
    const asked = [];
    for (const page of [alice, bob]) page.on('request', (request) => { if (request.url().includes('/v1/direct-calls')) asked.push(request.url()); });

    // The backend rings for 45 s; a little before that both still show it.
    for (const page of [alice, bob]) await page.clock.fastForward(42_000);
    await expect(panel(alice)).toBeVisible();
    await expect(panel(bob)).toBeVisible();
    for (const page of [alice, bob]) await page.clock.fastForward(4_000);
    for (const page of [alice, bob]) {
      await expect(panel(page)).toBeHidden();
      expect(await page.evaluate(() => window.VelmoDirectCalls.getCurrent())).toBeNull();
      await expect(toast(page)).toHaveText('');
    }
    expect((await status(alice)).room).toBeNull();
    expect(asked).toEqual([]);
  } finally {
    await closeAll(Object.values(pages));
  }
});

test('a second press is refused; a second caller stays unseen during a live call; the reopened notify socket reads the list and shows it', async ({ browser, backend, site }) => {
  const { pages, people, carolBob } = await directWorld({ browser, backend, site }, { inits: [watchSockets], clock: true });
  const { alice, bob } = pages;
  try {
    await pressCall(alice, '☎  Voice call');
    await expectRinging(bob, 'Alice');
    await pressCall(alice, '▣  Video');
    await expect(toast(alice)).toHaveText('Finish your current call first');

    const lists = [];
    bob.on('request', (request) => { if (request.url().endsWith('/v1/direct-calls') && request.method() === 'GET') lists.push(request.url()); });
    const { call: second } = await backend.ok('/v1/direct-calls', { method: 'POST', token: people.carol.token, body: { groupId: carolBob.id, mode: 'voice' } });
    await expect.poll(() => bob.evaluate((id) => window.callFrames.filter((c) => c.id === id).length, second.id)).toBe(1);
    await expectRinging(bob, 'Alice');
    expect(await bob.evaluate(() => window.VelmoDirectCalls.getCurrent().caller_name)).toBe('Alice');

    await panel(alice).getByRole('button', { name: 'Cancel call' }).click();
    await expect(panel(bob)).toBeHidden();

    // Carol's call is still ringing; a lost socket comes back after 3 s and reads the list.
    const ticketsBefore = await bob.evaluate(() => window.liveSockets.length);
    await backend.control('drop-sockets', { userId: people.bob.id });
    await bob.clock.runFor(2_900);
    expect(lists).toEqual([]);
    await bob.clock.runFor(200);
    await expectRinging(bob, 'Carol');
    expect(lists).toHaveLength(1);
    expect(await bob.evaluate(() => window.liveSockets.length)).toBeGreaterThan(ticketsBefore);
  } finally {
    await closeAll(Object.values(pages));
  }
});

test('dm-call frames between other people are ignored; alerts can be enabled; a hidden page gets a notification that focuses on click', async ({ browser, backend, site }) => {
  const { pages, people } = await directWorld({ browser, backend, site }, { inits: [watchSockets, fakeNotifications] });
  const { alice, bob } = pages;
  try {
    await expect.poll(() => bob.evaluate(() => window.liveSockets.filter((s) => s.readyState === WebSocket.OPEN).length)).toBeGreaterThan(0);
    const stray = {
      id: 'stray', group_id: 'elsewhere', caller_id: people.carol.id, callee_id: people.alice.id, caller_name: 'Carol', callee_name: 'Alice',
      status: 'ringing', mode: 'voice', expires_at: Math.floor(Date.now() / 1000) + 60,
    };
    await inject(bob, { type: 'dm-call', call: stray });
    expect(await bob.evaluate(() => window.VelmoDirectCalls.getCurrent())).toBeNull();
    await expect(panel(bob)).toBeHidden();
    // The same frame addressed to Bob is taken, so the path works.
    await inject(bob, { type: 'dm-call', call: { ...stray, callee_id: people.bob.id } });
    await expectRinging(bob, 'Carol');
    await inject(bob, { type: 'dm-call', call: { ...stray, callee_id: people.bob.id, status: 'missed' } });
    await expect(panel(bob)).toBeHidden();

    await pressCall(alice, '☎  Voice call');
    await expectRinging(bob, 'Alice');
    await expect(panel(bob).locator('.velmo-call-footer button')).toHaveText(['Open conversation', 'Enable alerts', 'Connection']);
    await panel(bob).getByRole('button', { name: 'Enable alerts' }).click();
    await expect(panel(bob).locator('.velmo-call-footer button')).toHaveText(['Open conversation', 'Connection']);
    expect(await bob.evaluate(() => window.notices.length)).toBe(0);

    await panel(alice).getByRole('button', { name: 'Cancel call' }).click();
    await expect(panel(bob)).toBeHidden();
    await bob.evaluate(() => { window.pageHidden = true; });
    await pressCall(alice, '☎  Voice call');
    await expect.poll(() => bob.evaluate(() => window.notices.length)).toBe(1);
    const id = await alice.evaluate(() => window.VelmoDirectCalls.getCurrent().id);
    const notice = await bob.evaluate(() => {
      const [n] = window.notices;
      n.onclick();
      return { title: n.title, body: n.body, tag: n.tag, closed: n.closed };
    });
    expect(notice).toEqual({ title: 'Incoming Velmo call', body: 'Alice is calling', tag: `velmo-call-${id}`, closed: true });
  } finally {
    await closeAll(Object.values(pages));
  }
});
