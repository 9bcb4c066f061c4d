// The live hub: tickets (one use, short life, members only), chat-changed
// and typing frames reaching exactly the right sockets, access-revoked on
// removal, and the test control that drops sockets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed, WEBSITE_ORIGIN } from './helpers.js';
import { ticketFor, connect, follow } from './live-client.js';

// A safety net against a frame that never comes; no test measures time.
const LIMIT = { timeout: 20_000 };
const CHANGED = { type: 'chat-changed' };

let backend;
let alice; let bob; let carol; let dave;
before(async () => {
  backend = await startBackend();
  [alice, bob, carol, dave] = (await seed(backend, {
    users: [['alice', 'Alice'], ['bob', 'Bob'], ['carol', 'Carol'], ['dave', 'Dave']].map(([handle, displayName]) => ({ handle, displayName })),
  })).users;
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who.token, json });
const control = (name, json) => backend.request(`/__test/${name}`, { method: 'POST', json });
const say = (who, room, body) => call('POST', '/v1/messages', who, { type: room.kind, id: room.id, body });
const newGroup = async (members = ['bob', 'carol']) =>
  ({ kind: 'group', id: (await seed(backend, { groups: [{ name: 'Live Crew', owner: 'alice', members }] })).groups[0].id });

test('tickets are for members only, work once, and expire', LIMIT, async () => {
  const room = await newGroup(['bob']);
  const ask = (who, body) => backend.request('/v1/live/ticket', { method: 'POST', token: who?.token, json: body });
  for (const [label, who, body, status] of [
    ['not a member', dave, room, 403],
    ['no such conversation', alice, { kind: 'group', id: '00000000-0000-0000-0000-000000000000' }, 404],
    ['unknown mode', alice, { ...room, mode: 'radio' }, 400],
    ['kind the chat mode does not know', alice, { kind: 'voice', id: room.id }, 400],
    ['no session', null, room, 401],
  ]) assert.equal((await ask(who, { mode: 'chat', ...body })).status, status, label);

  const ticket = await ticketFor(backend, alice, room);
  const socket = await connect(backend, ticket);
  assert.ok(socket.ws, 'a fresh ticket opens a socket');
  assert.deepEqual(await connect(backend, ticket), { refused: 401 }, 'the same ticket twice');
  await socket.close();

  assert.deepEqual(await connect(backend, 'A'.repeat(43)), { refused: 401 });
  assert.deepEqual(await connect(backend, ''), { refused: 401 });
  assert.deepEqual(await connect(backend, await ticketFor(backend, alice, room), { path: '/v1/elsewhere' }), { refused: 404 });
  assert.deepEqual(await connect(backend, await ticketFor(backend, alice, room), { origin: 'https://evil.example' }), { refused: 403 });
  const fromWebsite = await connect(backend, await ticketFor(backend, alice, room), { origin: WEBSITE_ORIGIN });
  await fromWebsite.close();

  const late = await ticketFor(backend, alice, room);
  await control('clock', { offsetSeconds: 31 });
  try {
    assert.deepEqual(await connect(backend, late), { refused: 401 }, 'an expired ticket');
  } finally {
    await control('clock', { offsetSeconds: 0 });
  }

  // Access and session are checked again when the socket opens.
  const beforeRemoval = await ticketFor(backend, bob, room);
  await control('remove-member', { type: 'group', id: room.id, userId: bob.id });
  assert.deepEqual(await connect(backend, beforeRemoval), { refused: 403 });
  const { users: [erin], groups: [erinsGroup] } = await seed(backend, { users: [{ handle: 'erin' }], groups: [{ name: 'Erin Crew', owner: 'erin', members: ['alice'] }] });
  const beforeSignOut = await ticketFor(backend, erin, { kind: 'group', id: erinsGroup.id });
  await call('POST', '/v1/auth/logout', erin, {});
  assert.deepEqual(await connect(backend, beforeSignOut), { refused: 401 });
});

test('chat-changed reaches every socket of the conversation after each change, and no other', LIMIT, async () => {
  const room = await newGroup();
  const other = await newGroup(['bob']);
  const sockets = [await follow(backend, alice, room), await follow(backend, bob, room), await follow(backend, bob, room)];
  const elsewhere = await follow(backend, bob, other);

  const message = (await say(alice, room, 'hello')).data.message;
  const changes = [
    ['send', () => say(bob, room, 'hi back')],
    ['edit', () => call('PATCH', `/v1/messages/${message.id}`, alice, { body: 'hello again' })],
    ['react', () => call('POST', `/v1/messages/${message.id}/reactions`, bob, { emoji: '👍' })],
    ['delete', () => call('DELETE', `/v1/messages/${message.id}`, alice)],
    ['add a member', () => call('POST', `/v1/groups/${room.id}/invite`, alice, { handle: 'dave' })],
  ];
  for (const socket of sockets) assert.deepEqual(await socket.next(), CHANGED, 'first send');
  for (const [label, change] of changes) {
    assert.equal((await change()).status, 200, label);
    for (const socket of sockets) assert.deepEqual(await socket.next(), CHANGED, label);
  }
  // A refused change announces nothing.
  assert.equal((await say(carol, other, 'let me in')).status, 403);

  // Frames arrive in order, so once the other conversation's own notice is
  // in, any notice of the first conversation would have come before it.
  await say(alice, other, 'elsewhere');
  assert.deepEqual(await elsewhere.next(), CHANGED);
  assert.equal(elsewhere.received, 1);
  await say(bob, room, 'last');
  for (const socket of sockets) {
    assert.deepEqual(await socket.next(), CHANGED);
    assert.equal(socket.received, changes.length + 2, 'nothing extra, nothing from the other conversation');
  }
  await Promise.all([...sockets, elsewhere].map((s) => s.close()));
});

test('typing reaches the other members with the sender\'s name, never the sender, and only from writers', LIMIT, async () => {
  const room = await newGroup();
  const [a, b] = [await follow(backend, alice, room), await follow(backend, bob, room)];
  a.send({ type: 'typing', active: true });
  assert.deepEqual(await b.next(), { type: 'typing', userId: alice.id, name: 'Alice', active: true });
  for (const junk of ['not json', '[1,2]', 'null', { type: 'typing', active: 'yes' }, { type: 'typing' }, { type: 'shout', active: true }]) a.send(junk);
  a.ws.send(Buffer.from([1, 2, 3]), { binary: true });
  a.send({ type: 'typing', active: false });
  assert.deepEqual(await b.next(), { type: 'typing', userId: alice.id, name: 'Alice', active: false }, 'junk is dropped and the socket stays open');
  await say(carol, room, 'marker');
  assert.deepEqual(await a.next(), CHANGED);
  assert.equal(a.received, 1, 'no echo of the own typing');

  // A member who may only read a channel is never shown as writing.
  const { spaces: [space] } = await seed(backend, { spaces: [{ name: 'Readers', owner: 'alice', members: ['bob'], memberPermissions: ['view'], channels: [{ name: 'news' }] }] });
  const channel = { kind: 'channel', id: space.channels[0].id };
  const [owner, reader] = [await follow(backend, alice, channel), await follow(backend, bob, channel)];
  reader.send({ type: 'typing', active: true });
  await say(alice, channel, 'marker');
  assert.deepEqual(await owner.next(), CHANGED);
  assert.equal(owner.received, 1);
  await Promise.all([a, b, owner, reader].map((s) => s.close()));
});

test('a removed member gets access-revoked and loses the socket; the others go on', LIMIT, async () => {
  const room = await newGroup();
  const [a, b] = [await follow(backend, alice, room), await follow(backend, bob, room)];
  assert.deepEqual((await control('remove-member', { type: 'group', id: room.id, userId: bob.id })).data, { removed: true });
  assert.deepEqual(await b.next(), { type: 'access-revoked' });
  assert.equal((await b.closed).code, 4403);
  assert.deepEqual(await a.next(), CHANGED, 'the remaining members see the membership change');
  assert.equal((await call('POST', '/v1/live/ticket', bob, { ...room, mode: 'chat' })).status, 403);

  const { spaces: [space] } = await seed(backend, { spaces: [{ name: 'Club', owner: 'alice', members: ['carol'], channels: [{ name: 'general' }, { name: 'memes' }] }] });
  const [general, memes] = space.channels.map((c) => ({ kind: 'channel', id: c.id }));
  const carols = [await follow(backend, carol, general), await follow(backend, carol, memes)];
  const owners = await follow(backend, alice, general);
  await control('remove-member', { type: 'space', id: space.id, userId: carol.id });
  for (const socket of carols) {
    assert.deepEqual(await socket.next(), { type: 'access-revoked' });
    assert.equal((await socket.closed).code, 4403);
  }
  await say(alice, general, 'still here');
  assert.deepEqual(await owners.next(), CHANGED);
  assert.equal(owners.received, 1, 'the owner got no access-revoked');
  assert.deepEqual((await control('remove-member', { type: 'space', id: space.id, userId: alice.id })).data, { removed: false }, 'the owner stays');
  await Promise.all([a.close(), owners.close()]);
});

test('drop-sockets cuts one user\'s sockets or all, without a closing handshake', LIMIT, async () => {
  const room = await newGroup();
  const [a, b1, b2] = [await follow(backend, alice, room), await follow(backend, bob, room), await follow(backend, bob, room)];
  assert.equal((await control('drop-sockets', { userId: 'bob' })).status, 400);
  assert.deepEqual((await control('drop-sockets', { userId: bob.id })).data, { dropped: 2 });
  for (const socket of [b1, b2]) assert.equal((await socket.closed).code, 1006);
  await say(carol, room, 'anyone?');
  assert.deepEqual(await a.next(), CHANGED, 'other sockets stay open');
  assert.deepEqual((await control('drop-sockets', {})).data, { dropped: 1 });
  assert.equal((await a.closed).code, 1006);
});

test('a socket whose session ended hears nothing more', LIMIT, async () => {
  const room = await newGroup(['dave']);
  const socket = await follow(backend, dave, room);
  await control('revoke', { userId: dave.id });
  await say(alice, room, 'after the sign-out');
  assert.equal(await socket.next().catch(() => null), null, 'no frame after the sign-out');
  assert.equal((await socket.closed).code, 4401);
});

test('the process stops cleanly with live sockets open', LIMIT, async (t) => {
  const own = await startBackend();
  // Should the stop hang, the process must not outlive the test.
  t.after(() => own.kill());
  const { users: [erin], groups: [g] } = await seed(own, { users: [{ handle: 'erin' }, { handle: 'finn' }], groups: [{ name: 'Last Call', owner: 'erin', members: ['finn'] }] });
  const socket = await follow(own, erin, { kind: 'group', id: g.id });
  assert.deepEqual(await own.stop(), { code: 0, signal: null });
  assert.equal((await socket.closed).code, 1006);
});
