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
