// The call harness itself: two people, each in a browser context of their own,
// join one voice room through real voice sockets of the local backend, signal
// through its relay and hear each other. A small peer written here stands in
// for the call engine: it speaks the voice frames and sends an oscillator.
import { expect, test } from './fixtures.js';
import { installTestMedia } from './call-media.js';

// Runs in the page: joins the room with a fresh ticket and keeps one peer
// connection per other participant. Offers to those listed in `participants`,
// answers those announced by `participant-joined`.
async function joinCall({ kind, id }) {
  const core = window.VelmoConnected;
  const { ticket } = await core.request('/v1/live/ticket', 'POST', { kind, id, mode: 'voice' });
  const base = new URL(core.backendUrl);
  const socket = new WebSocket(`wss://${base.host}/v1/live?ticket=${encodeURIComponent(ticket)}`);
  const microphone = window.velmoTestMedia.audio();
  const peers = new Map();
  const send = (frame) => socket.send(JSON.stringify(frame));

  function peer(peerId) {
    if (peers.has(peerId)) return peers.get(peerId);
    const pc = new RTCPeerConnection({ iceServers: [] });
    for (const track of microphone.getTracks()) pc.addTrack(track, microphone);
    pc.onicecandidate = ({ candidate }) => { if (candidate) send({ type: 'rtc-ice', to: peerId, candidate: candidate.toJSON() }); };
    // Frames of one peer are handled one after another, as they arrived.
    const entry = { pc, queue: Promise.resolve() };
    peers.set(peerId, entry);
    return entry;
  }
  const inOrder = (entry, step) => { entry.queue = entry.queue.then(step); };

  socket.onmessage = ({ data }) => {
    const frame = JSON.parse(data);
    if (frame.type === 'participants') {
      window.callSelfId = frame.selfId;
      for (const other of frame.participants) {
        const entry = peer(other.peerId);
        inOrder(entry, async () => {
          await entry.pc.setLocalDescription(await entry.pc.createOffer());
          send({ type: 'rtc-offer', to: other.peerId, description: entry.pc.localDescription.toJSON() });
        });
      }
    } else if (frame.type === 'participant-joined') {
      peer(frame.peer.peerId);
    } else if (frame.type === 'rtc-offer') {
      const entry = peer(frame.from);
      inOrder(entry, async () => {
        await entry.pc.setRemoteDescription(frame.description);
        await entry.pc.setLocalDescription(await entry.pc.createAnswer());
        send({ type: 'rtc-answer', to: frame.from, description: entry.pc.localDescription.toJSON() });
      });
    } else if (frame.type === 'rtc-answer') {
      const entry = peer(frame.from);
      inOrder(entry, () => entry.pc.setRemoteDescription(frame.description));
    } else if (frame.type === 'rtc-ice') {
      const entry = peer(frame.from);
      inOrder(entry, () => entry.pc.addIceCandidate(frame.candidate));
    }
  };
  // Inbound audio packets summed over every peer connection.
  window.callPacketsIn = async () => {
    let total = 0;
    for (const { pc } of peers.values()) {
      (await pc.getStats()).forEach((s) => { if (s.type === 'inbound-rtp' && s.kind === 'audio') total += s.packetsReceived || 0; });
    }
    return total;
  };
  window.callStates = () => [...peers.values()].map(({ pc }) => pc.connectionState);
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
}

test('two pages join one voice room through the backend relay and receive each other\'s audio', async ({ browser, backend, site }) => {
  const seeded = await backend.control('seed', {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }],
    spaces: [{ name: 'Night Owls', owner: 'alice', members: ['bob'], voiceRooms: [{ name: 'Lounge' }] }],
  });
  const room = { kind: 'voice', id: seeded.spaces[0].voiceRooms[0].id };
  const pages = [];
  for (const user of seeded.users) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(installTestMedia);
    await site.openClient(page, { token: user.token });
    await expect(page.locator('#appView')).toBeVisible();
    pages.push(page);
  }
  try {
    for (const page of pages) await page.evaluate(joinCall, room);
    for (const page of pages) await expect.poll(() => page.evaluate(() => window.callStates())).toEqual(['connected']);
    const firsts = [];
    for (const page of pages) {
      await expect.poll(() => page.evaluate(() => window.callPacketsIn())).toBeGreaterThan(0);
      firsts.push(await page.evaluate(() => window.callPacketsIn()));
    }
    for (const [i, page] of pages.entries()) {
      await expect.poll(() => page.evaluate(() => window.callPacketsIn())).toBeGreaterThan(firsts[i]);
    }
    const listed = await backend.send(`/v1/spaces/${seeded.spaces[0].id}/voice-rooms`, { token: seeded.users[0].token });
    expect(listed.body.rooms[0].participants.map((p) => p.name).sort()).toEqual(['Alice', 'Bob']);
  } finally {
    for (const page of pages) await page.context().close();
  }
});
