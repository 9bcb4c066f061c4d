// Voice rooms end to end: people in browser contexts of their own open a
// server, join "Lounge" from the sidebar and talk through the call engine over
// the local backend, with Chromium's fake microphone (a periodic beep).
import { expect, test } from './fixtures.js';
import { callWorld, openPerson, closeAll, join, diagnostics, connectedPeers, packetsIn, groupPair } from './call-world.js';

// Waits until the page receives audio: packets from every peer, then more.
async function expectAudioFlowing(page) {
  await expect.poll(() => packetsIn(page)).toBeGreaterThan(0);
  const first = await packetsIn(page);
  await expect.poll(() => packetsIn(page)).toBeGreaterThan(first);
}

test('two people join Lounge: the dock connects, each sees one direct peer with audio, the list counts 2', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const { pages, room } = await callWorld(fixtures, ['Alice', 'Bob']);
  try {
    const [alice] = pages;
    // Every text the dock's state line takes, in order.
    await alice.evaluate(() => {
      window.dockStates = [];
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.parentElement?.classList.contains('velmo-dock-state')) window.dockStates.push(n.data);
      }).observe(document.querySelector('.velmo-voice-dock'), { childList: true, subtree: true });
    });
    await expect(alice.locator('.velmo-voice-dock')).toBeHidden();
    for (const page of pages) await join(page);
    for (const page of pages) {
      await expect(page.locator('.velmo-dock-state')).toHaveText('Voice connected');
      await expect(page.locator('.velmo-dock-room')).toHaveText('Lounge');
      // Room and people names are user text under the page's text rule.
      for (const selector of ['.velmo-dock-room', '.velmo-room-label', '#crumbChannel']) await expect(page.locator(selector)).toHaveClass(/velmo-user-text/);
      await expect.poll(() => connectedPeers(page)).toBe(1);
      const [peer] = (await diagnostics(page)).peers;
      expect(peer.route).toBe('Direct');
      await expectAudioFlowing(page);
      await expect(page.locator(`.velmo-voice-room[data-room-id="${room.id}"] .velmo-room-count`)).toHaveText('2');
    }
    const states = await alice.evaluate(() => window.dockStates);
    expect(states.indexOf('Connecting…')).toBeGreaterThanOrEqual(0);
    expect(states.indexOf('Connecting…')).toBeLessThan(states.indexOf('Voice connected'));
    expect(await pages[1].evaluate(() => window.VelmoVoice.getStatus().peers.map((p) => p.name))).toEqual(['Alice']);
    // The remote voice plays in a hidden audio element in the body.
    await expect(pages[1].locator('body > audio.velmo-remote-voice')).toHaveCount(1);
  } finally {
    await closeAll(pages);
  }
});

test('four people pressing Join at the same moment end with three connected peers each', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const { pages } = await callWorld(fixtures, ['Ann', 'Ben', 'Cat', 'Dan']);
  try {
    for (const page of pages) await page.locator('.velmo-voice-room').click();
    await Promise.all(pages.map((page) => page.getByRole('button', { name: 'Join voice' }).first().click()));
    for (const page of pages) await expect.poll(() => connectedPeers(page), { timeout: 15000 }).toBe(3);
  } finally {
    await closeAll(pages);
  }
});

test('speaking lights the marker; mute shows "Muted" to the other; deafen and undeafen send no offer', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const { pages } = await callWorld(fixtures, ['Alice', 'Bob']);
  try {
    const [alice, bob] = pages;
    for (const page of pages) await join(page);
    await expect.poll(() => connectedPeers(bob)).toBe(1);
    const aliceOnBob = bob.locator('.velmo-space-scene .velmo-space-person:not([data-voice-key="self"])').first();
    // The fake microphone beeps: Alice lights up on Bob's page.
    await expect(aliceOnBob).toHaveClass(/is-speaking/, { timeout: 10000 });

    await alice.getByRole('button', { name: 'Mute or unmute your microphone' }).click();
    await expect(alice.getByRole('button', { name: 'Mute or unmute your microphone' })).toHaveClass(/active/);
    await expect(aliceOnBob.locator('.velmo-space-state')).toHaveText('Muted');
    await expect(aliceOnBob).not.toHaveClass(/is-speaking/);
    // Muted, the track stays in its slot, disabled.
    expect(await alice.evaluate(() => window.VelmoVoice.getStatus().muted)).toBe(true);

    const offers = () => bob.evaluate(() => window.sentFrames.filter((t) => t === 'rtc-offer').length);
    const before = await offers();
    await bob.getByRole('button', { name: 'Toggle incoming audio' }).click();
    await expect.poll(() => bob.evaluate(() => [...document.querySelectorAll('audio.velmo-remote-voice')].every((a) => a.muted))).toBe(true);
    await bob.getByRole('button', { name: 'Mute or unmute your microphone' }).click();
    await bob.getByRole('button', { name: 'Toggle incoming audio' }).click();
    expect(await bob.evaluate(() => [...document.querySelectorAll('audio.velmo-remote-voice')].map((a) => a.muted))).toEqual([false]);
    expect(await bob.evaluate(() => window.VelmoVoice.getStatus())).toMatchObject({ muted: true, deafened: false });
    expect(await offers()).toBe(before);
    // Deafened but not muted counts as muted to the others.
    await alice.getByRole('button', { name: 'Mute or unmute your microphone' }).click();
    await alice.getByRole('button', { name: 'Toggle incoming audio' }).click();
    await expect(aliceOnBob.locator('.velmo-space-state')).toHaveText('Muted');
  } finally {
    await closeAll(pages);
  }
});

test('dropped sockets reconnect and audio flows again; a second tab takes the call over', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const { pages, seeded, space } = await callWorld(fixtures, ['Alice', 'Bob']);
  try {
    const [alice] = pages;
    for (const page of pages) await join(page);
    await expect.poll(() => connectedPeers(alice)).toBe(1);
    await alice.clock.install();
    await fixtures.backend.control('drop-sockets', {});
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Reconnecting…');
    await alice.clock.runFor(1000);
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Voice connected');
    await expect.poll(() => connectedPeers(alice)).toBe(1);
    await expectAudioFlowing(alice);

    const second = await openPerson(fixtures, seeded.users[0], space.id);
    pages.push(second);
    await join(second);
    await expect(alice.locator('#liveToast')).toHaveText('Voice moved to another tab or device.');
    await expect(alice.locator('.velmo-voice-dock')).toBeHidden();
    expect(await alice.evaluate(() => window.VelmoVoice.getStatus().room)).toBeNull();
    await expect.poll(() => connectedPeers(second)).toBe(1);
  } finally {
    await closeAll(pages);
  }
});

test('a refused ticket leaves nothing joined; access-revoked leaves the call', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const { pages, seeded, space } = await callWorld(fixtures, ['Alice', 'Bob']);
  try {
    const [alice, bob] = pages;
    await fixtures.backend.control('fail', { path: '/v1/live/ticket', status: 403, error: 'Voice is closed tonight' });
    await join(bob);
    await expect(bob.locator('#liveToast')).toHaveText("Couldn't join voice: Voice is closed tonight");
    expect(await bob.evaluate(() => window.VelmoVoice.getStatus().room)).toBeNull();
    await expect(bob.locator('.velmo-voice-dock')).toBeHidden();
    await expect(bob.getByRole('button', { name: 'Join voice' }).first()).toBeEnabled();

    await join(alice);
    await join(bob);
    await expect.poll(() => connectedPeers(alice)).toBe(1);
    await fixtures.backend.control('remove-member', { type: 'space', id: space.id, userId: seeded.users[1].id });
    await expect(bob.locator('.velmo-voice-dock')).toBeHidden();
    expect(await bob.evaluate(() => window.VelmoVoice.getStatus().room)).toBeNull();
    await expect.poll(() => alice.evaluate(() => window.VelmoVoice.getStatus().peers.length)).toBe(0);
  } finally {
    await closeAll(pages);
  }
});

test('listen-only still hears; away from the view the call goes on and "↗" comes back from another server', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const refuseMicrophone = () => {
    navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
  };
  const { pages, seeded } = await callWorld(fixtures, ['Alice', 'Bob'], { init: refuseMicrophone });
  try {
    const [alice, bob] = pages;
    await join(alice);
    await expect(alice.locator('#liveToast')).toHaveText('Microphone unavailable. Joining as listen-only; check site permissions.');
    await join(bob);
    await expectAudioFlowing(alice);

    await alice.evaluate((id) => window.VelmoConnected.chooseSpace(id), seeded.spaces[1].id);
    await expect(alice.locator('#appView')).not.toHaveClass(/velmo-voice-view-active/);
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Voice connected');
    await expectAudioFlowing(alice);
    await alice.getByRole('button', { name: 'Open the connected conversation' }).click();
    await expect(alice.locator('#appView')).toHaveClass(/velmo-voice-view-active/);
    await expect(alice.locator('#crumbChannel')).toHaveText('◖ Lounge');
    expect(await alice.evaluate(() => window.VelmoConnected.getState().space.name)).toBe('Night Owls');
  } finally {
    await closeAll(pages);
  }
});

test('while a room\'s view is open the crumb names the room through re-reads; closing the view names the conversation again', async ({ browser, backend, site }) => {
  const { pages, seeded } = await callWorld({ browser, backend, site }, ['Alice']);
  try {
    const [alice] = pages;
    const crumb = alice.locator('#crumbChannel');
    // What the conversation header writes for the open conversation.
    const conversationCrumb = () => alice.evaluate(() => {
      const { room } = window.VelmoConnected.getState();
      if (!room) return 'Home';
      return room.type === 'channel' ? `# ${room.name}` : room.name;
    });
    const before = await conversationCrumb();
    await expect(crumb).toHaveText(before);
    const room = alice.locator('.velmo-voice-room', { hasText: 'Lounge' });
    await room.click();
    await expect(crumb).toHaveText('◖ Lounge');
    await alice.evaluate(() => window.VelmoConnected.refreshNavigation());
    await expect(crumb).toHaveText('◖ Lounge');
    await alice.evaluate(() => window.VelmoVoice.closeView());
    await expect(crumb).toHaveText(before);

    // Browsing another server draws its header while the view is still open
    // and closes the view afterwards.
    await room.click();
    await expect(crumb).toHaveText('◖ Lounge');
    await alice.evaluate((id) => window.VelmoConnected.chooseSpace(id), seeded.spaces[1].id);
    await expect(alice.locator('#appView')).not.toHaveClass(/velmo-voice-view-active/);
    await expect(crumb).toHaveText(await conversationCrumb());
    await expect(crumb).not.toHaveText('◖ Lounge');
  } finally {
    await closeAll(pages);
  }
});

test('connection details: outside a call, in a call, and offline', async ({ browser, backend, site }) => {
  const fixtures = { browser, backend, site };
  const { pages } = await callWorld(fixtures, ['Alice', 'Bob']);
  try {
    const [alice, bob] = pages;
    const details = alice.locator('#callNetworkDetails');
    await alice.evaluate(() => window.VelmoVoice.showDiagnostics());
    await expect(alice.locator('#liveModal h2')).toHaveText('Call connection');
    await expect(details).toHaveText(['Relay not configured', 'Network available · Disconnected', 'Waiting for the other participant.'].join(''));
    await alice.locator('#modalClose').click();

    for (const page of pages) await join(page);
    await expect.poll(() => connectedPeers(alice)).toBe(1);
    await alice.getByRole('button', { name: 'View call connection details' }).click();
    await expect(details.locator('strong')).toHaveText('Bob');
    await expect(details).toContainText('Network available · Connected');
    await expect(details).toContainText(/Direct · connected · RTT (\d+ ms|unavailable) · Packets lost \d+ \/ \d+/);
    await bob.context().setOffline(true);
    await bob.evaluate(() => window.VelmoVoice.showDiagnostics());
    await expect(bob.locator('#callNetworkDetails')).toContainText('Offline');
  } finally {
    await closeAll(pages);
  }
});

test('a direct call joins the group conversation\'s room; leaving tells the direct-call module', async ({ browser, backend, site }) => {
  const { seeded, pages } = await groupPair({ browser, backend, site });
  try {
    for (const page of pages) {
      await page.evaluate(() => {
        window.directLeft = [];
        window.VelmoDirectCalls = { onVoiceLeft: (id) => window.directLeft.push(id) };
        return window.VelmoVoice.joinDirect(window.VelmoConnected.getState().groups[0]);
      });
    }
    for (const page of pages) {
      await expect.poll(() => connectedPeers(page)).toBe(1);
      await expect(page.locator('.velmo-dock-room')).toHaveText('Alice & Bob');
      expect(await page.evaluate(() => window.VelmoVoice.getStatus())).toMatchObject({ direct: true, room: seeded.groups[0].id });
    }
    await pages[0].getByRole('button', { name: 'Disconnect from voice' }).click();
    expect(await pages[0].evaluate(() => window.directLeft)).toEqual([seeded.groups[0].id]);
    await expect.poll(() => pages[1].evaluate(() => window.VelmoVoice.getStatus().peers.length)).toBe(0);
  } finally {
    await closeAll(pages);
  }
});

// The first offer the page sends is lost on the way.
function loseFirstOffer() {
  const send = WebSocket.prototype.send;
  let lost = false;
  WebSocket.prototype.send = function maybeLose(data) {
    if (!lost && String(data).includes('"rtc-offer"')) {
      lost = true;
      return undefined;
    }
    return send.call(this, data);
  };
}

test('an offer lost on the way is sent again after 10 s, and the pair connects', async ({ browser, backend, site }) => {
  const { pages } = await callWorld({ browser, backend, site }, ['Alice', 'Bob'], { init: loseFirstOffer });
  const [alice, bob] = pages;
  try {
    await join(bob);
    await expect(bob.locator('.velmo-dock-state')).toHaveText('Voice connected');
    await alice.clock.install();
    await join(alice);
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Voice connected');
    const signaling = () => alice.evaluate(() => window.VelmoVoice.getStatus().peers.map((p) => p.signaling));
    await expect.poll(signaling).toEqual(['have-local-offer']);
    await alice.clock.runFor(10_000);
    for (const page of pages) await expect.poll(() => connectedPeers(page), { timeout: 15000 }).toBe(1);
  } finally {
    await closeAll(pages);
  }
});
