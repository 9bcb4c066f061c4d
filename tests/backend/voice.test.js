// Voice rooms on the backend: who may join, the roster, one offerer per pair,
// signalling and state relayed within a room only, one voice session per
// user, and leaving on close or removal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed } from './helpers.js';
import { ticketFor, connect, follow } from './live-client.js';

const LIMIT = { timeout: 20_000 };
const NO_ROOM = '00000000-0000-0000-0000-000000000000';

let backend;
let people;
let space;
let readOnly;
let group;
before(async () => {
  backend = await startBackend();
  const seeded = await seed(backend, {
    users: ['alice', 'bob', 'carol', 'dave', 'erin'].map((handle) => ({ handle, displayName: handle[0].toUpperCase() + handle.slice(1) })),
    spaces: [
      { name: 'Night Owls', owner: 'alice', members: ['bob', 'carol'], voiceRooms: [{ name: 'Lounge', category: 'Voice' }, { name: 'Quiet', category: 'Voice' }, { name: 'Loose' }] },
      { name: 'Listeners', owner: 'alice', members: ['bob'], memberPermissions: ['view', 'send'], voiceRooms: [{ name: 'Stage' }] },
    ],
    groups: [{ name: 'Call Crew', owner: 'alice', members: ['bob'] }],
  });
  const [alice, bob, carol, dave, erin] = seeded.users;
  people = { alice, bob, carol, dave, erin };
  [space, readOnly] = seeded.spaces;
  group = seeded.groups[0];
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who?.token, json });
const control = (name, json) => backend.request(`/__test/${name}`, { method: 'POST', json });
const room = (name) => ({ kind: 'voice', id: space.voiceRooms.find((r) => r.name === name).id, mode: 'voice' });
const join = (who, where) => follow(backend, who, where);
const rooms = async (who, s = space) => (await call('GET', `/v1/spaces/${s.id}/voice-rooms`, who)).data.rooms;

// Leaves a call and waits until the backend has taken the seat back.
async function leaveAll(sockets, where) {
  await Promise.all(sockets.map((s) => s.close()));
  for (;;) {
    const listed = (await rooms(people.alice)).find((r) => r.id === where.id);
    if (listed.participants.length === 0) return;
    await new Promise((resolve) => { setTimeout(resolve, 20); });
  }
}

test('outsiders are refused with 403 or 404, and a member without connect gets no ticket', LIMIT, async () => {
  const stage = { kind: 'voice', id: readOnly.voiceRooms[0].id, mode: 'voice' };
  const cases = [
    ['not a member of the server', people.dave, room('Lounge'), 403],
    ['no such room', people.alice, { kind: 'voice', id: NO_ROOM, mode: 'voice' }, 404],
    ['not in the conversation', people.carol, { kind: 'group', id: group.id, mode: 'voice' }, 403],
    ['no such conversation', people.alice, { kind: 'group', id: NO_ROOM, mode: 'voice' }, 404],
    ['member without connect', people.bob, stage, 403],
  ];
  for (const [label, who, where, status] of cases) {
    assert.equal((await call('POST', '/v1/live/ticket', who, where)).status, status, `ticket: ${label}`);
    assert.equal((await call('POST', '/v1/voice/ice', who, { type: where.kind, id: where.id })).status, status, `ice: ${label}`);
  }
  assert.equal((await call('POST', '/v1/voice/ice', people.alice, { type: 'channel', id: group.id })).status, 400);
  assert.equal((await call('GET', `/v1/spaces/${space.id}/voice-rooms`, people.dave)).status, 403);
  assert.equal((await call('GET', `/v1/spaces/${NO_ROOM}/voice-rooms`, people.alice)).status, 404);

  assert.deepEqual((await rooms(people.bob, readOnly)).map((r) => r.can_connect), [false]);
  assert.deepEqual((await rooms(people.alice, readOnly)).map((r) => r.can_connect), [true], 'the owner always may');
  assert.deepEqual(
    (await call('POST', '/v1/voice/ice', people.bob, { type: 'group', id: group.id })).data,
    { iceServers: [], relayConfigured: false, relayStatus: 'not-configured' },
  );
});

test('three people joining at once: every pair has exactly one offerer, and the roster lists them', LIMIT, async () => {
  const lounge = room('Lounge');
  const who = [people.alice, people.bob, people.carol];
  const sockets = await Promise.all(who.map((p) => join(p, lounge)));
  const seen = [];
  for (const socket of sockets) {
    const first = await socket.next();
    assert.equal(first.type, 'participants');
    const offersTo = first.participants.map((p) => p.userId);
    const answers = [];
    for (let i = offersTo.length; i < 2; i += 1) {
      const joined = await socket.next();
      assert.equal(joined.type, 'participant-joined');
      answers.push(joined.peer.userId);
    }
    seen.push({ selfId: first.selfId, offersTo, answers });
  }
  for (let a = 0; a < 3; a += 1) {
    for (let b = a + 1; b < 3; b += 1) {
      const aOffers = seen[a].offersTo.includes(who[b].id);
      const bOffers = seen[b].offersTo.includes(who[a].id);
      assert.ok(aOffers !== bOffers, `${who[a].handle} and ${who[b].handle}: exactly one offers`);
      assert.equal(seen[a].answers.includes(who[b].id), bOffers);
    }
  }
  assert.equal(new Set(seen.map((s) => s.selfId)).size, 3);

  const listed = await rooms(people.bob);
  assert.deepEqual(listed.map((r) => [r.name, r.category_name]), [['Loose', ''], ['Lounge', 'Voice'], ['Quiet', 'Voice']]);
  const roster = listed.find((r) => r.id === lounge.id).participants;
  assert.deepEqual(roster.map((p) => p.name).sort(), ['Alice', 'Bob', 'Carol']);
  for (const p of roster) {
    assert.ok(p.joinedAt > 1e12 && p.joinedAt <= Date.now(), 'joinedAt is in milliseconds');
    assert.equal(p.streaming, false);
  }
  assert.equal(listed.find((r) => r.name === 'Quiet').participants.length, 0);
  await leaveAll(sockets, lounge);
});

test('signalling goes only to a peer of the same room, with the true sender', LIMIT, async () => {
  const [lounge, quiet] = [room('Lounge'), room('Quiet')];
  const a = await join(people.alice, lounge);
  const { selfId: aId } = await a.next();
  const b = await join(people.bob, lounge);
  const { selfId: bId } = await b.next();
  await a.next(); // bob joined
  const c = await join(people.carol, quiet);
  const { selfId: cId } = await c.next();

  const description = { type: 'offer', sdp: 'v=0' };
  b.send({ type: 'rtc-offer', to: aId, from: cId, description, extra: 'dropped' });
  assert.deepEqual(await a.next(), { type: 'rtc-offer', from: bId, description }, 'from is the sender, whatever it claims');
  for (const junk of [
    { type: 'rtc-ice', to: cId, candidate: { candidate: 'x' } }, // another room
    { type: 'rtc-answer', to: bId, description }, // itself
    { type: 'rtc-answer', to: 'nobody', description },
    { type: 'rtc-answer', description },
    { type: 'rtc-ice', to: aId }, // no candidate
  ]) b.send(junk);
  const candidate = { candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host', sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'u' };
  b.send({ type: 'rtc-ice', to: aId, candidate });
  assert.deepEqual(await a.next(), { type: 'rtc-ice', from: bId, candidate }, 'nothing dropped arrived before it');
  a.send({ type: 'rtc-answer', to: bId, description: { type: 'answer', sdp: 'v=0' } });
  assert.equal((await b.next()).from, aId);

  // After a close, nothing reaches the peer that left, and the room hears it.
  await a.close();
  assert.deepEqual(await b.next(), { type: 'participant-left', peerId: aId });
  await leaveAll([b, c], lounge);
});

test('state frames reach the others, never the sender; stream-meta carries startedAt and an 80-character well-formed label', LIMIT, async () => {
  const lounge = room('Lounge');
  const a = await join(people.alice, lounge);
  const { selfId: aId } = await a.next();
  const b = await join(people.bob, lounge);
  const { selfId: bId } = await b.next();
  await a.next();
  const c = await join(people.carol, lounge);
  await c.next();
  await a.next();
  await b.next();

  for (const type of ['voice-state', 'screen-state', 'camera-state']) {
    a.send({ type, value: 1 });
    for (const s of [b, c]) assert.deepEqual(await s.next(), { type, from: aId, value: true });
  }
  const before = Date.now();
  a.send({ type: 'stream-meta', active: true, label: `\uD800${'x'.repeat(100)}` });
  const meta = await b.next();
  assert.equal(meta.label, `\uFFFD${'x'.repeat(79)}`, 'a lone surrogate becomes U+FFFD');
  assert.ok(meta.startedAt >= before && meta.startedAt <= Date.now());
  assert.deepEqual(await c.next(), meta);
  a.send({ type: 'stream-meta', active: true, label: `${'y'.repeat(79)}😀` });
  const renamed = await b.next();
  assert.equal(renamed.label, 'y'.repeat(79), 'a pair is never split');
  assert.equal(renamed.startedAt, meta.startedAt, 'the start is kept while the share runs');
  await c.next();

  const roster = (await rooms(people.carol)).find((r) => r.id === lounge.id).participants;
  assert.deepEqual(roster.find((p) => p.id === people.alice.id), { id: people.alice.id, name: 'Alice', joinedAt: roster.find((p) => p.id === people.alice.id).joinedAt, streaming: true, streamLabel: 'y'.repeat(79) });
  a.send({ type: 'stream-meta', active: false, label: 'ignored' });
  assert.deepEqual(await b.next(), { type: 'stream-meta', from: aId, active: false });
  await c.next();
  assert.equal((await rooms(people.carol)).find((r) => r.id === lounge.id).participants.find((p) => p.id === people.alice.id).streaming, false);
  // Alice's next frame is Bob's: none of her own came back to her.
  b.send({ type: 'voice-state', value: false });
  assert.deepEqual(await a.next(), { type: 'voice-state', from: bId, value: false });
  await c.next();

  // A newcomer hears the share from participants.
  a.send({ type: 'stream-meta', active: true, label: 'Game' });
  await b.next();
  await c.next();
  await c.close();
  await a.next();
  await b.next();
  const again = await join(people.carol, lounge);
  const listed = (await again.next()).participants.find((p) => p.userId === people.alice.id);
  assert.equal(listed.streaming, true);
  assert.equal(listed.streamLabel, 'Game');
  await leaveAll([a, b, again], lounge);
});

test('a newer voice socket replaces the older one across rooms and tabs', LIMIT, async () => {
  const [lounge, quiet] = [room('Lounge'), room('Quiet')];
  const b = await join(people.bob, lounge);
  await b.next();
  const first = await join(people.alice, lounge);
  const { selfId: firstId } = await first.next();
  await b.next();
  const second = await join(people.alice, quiet);
  assert.deepEqual(await first.next(), { type: 'session-replaced' });
  assert.equal((await first.closed).code, 4001);
  assert.deepEqual(await b.next(), { type: 'participant-left', peerId: firstId });
  assert.deepEqual((await second.next()).participants, []);
  const listed = await rooms(people.bob);
  assert.deepEqual(listed.find((r) => r.id === lounge.id).participants.map((p) => p.name), ['Bob']);
  assert.deepEqual(listed.find((r) => r.id === quiet.id).participants.map((p) => p.name), ['Alice']);
  await leaveAll([b, second], lounge);
});

test('a member taken out of the server or conversation gets access-revoked and leaves the room', LIMIT, async () => {
  const { spaces: [club], groups: [chat] } = await seed(backend, {
    spaces: [{ name: 'Club', owner: 'alice', members: ['erin'], voiceRooms: [{ name: 'Hall' }] }],
    groups: [{ name: 'Pair', owner: 'alice', members: ['erin'] }],
  });
  for (const [type, id, where] of [
    ['space', club.id, { kind: 'voice', id: club.voiceRooms[0].id, mode: 'voice' }],
    ['group', chat.id, { kind: 'group', id: chat.id, mode: 'voice' }],
  ]) {
    const a = await join(people.alice, where);
    await a.next();
    const e = await join(people.erin, where);
    const { selfId: eId } = await e.next();
    await a.next();
    assert.deepEqual((await control('remove-member', { type, id, userId: people.erin.id })).data, { removed: true });
    assert.deepEqual(await e.next(), { type: 'access-revoked' });
    assert.equal((await e.closed).code, 4403);
    assert.deepEqual(await a.next(), { type: 'participant-left', peerId: eId });
    assert.equal((await call('POST', '/v1/live/ticket', people.erin, where)).status, 403);
    await a.close();
  }
});

test('a full room refuses the eleventh person', LIMIT, async () => {
  const extra = await seed(backend, { users: Array.from({ length: 10 }, (_, i) => ({ handle: `guest${i}` })) });
  const { spaces: [big] } = await seed(backend, { spaces: [{ name: 'Big', owner: 'alice', members: extra.users.map((u) => u.handle), voiceRooms: [{ name: 'Hall' }] }] });
  const hall = { kind: 'voice', id: big.voiceRooms[0].id, mode: 'voice' };
  const sockets = [];
  for (const guest of extra.users) sockets.push(await join(guest, hall));
  assert.equal((await call('POST', '/v1/live/ticket', people.alice, hall)).status, 403);
  // A member already seated may still move the session to a new tab.
  const ticket = await ticketFor(backend, extra.users[0], hall);
  const moved = await connect(backend, ticket);
  assert.ok(moved.ws);
  assert.equal((await sockets[0].closed).code, 4001);
  await Promise.all([moved, ...sockets.slice(1)].map((s) => s.close()));
});
