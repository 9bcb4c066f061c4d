// Direct calls on the backend: who may ring whom, the status moves and their
// refusals, the notify sockets of both parties, and ringing out on the
// backend's clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed } from './helpers.js';
import { follow } from './live-client.js';

const LIMIT = { timeout: 20_000 };
let backend;
let people;
let direct;
let otherDirect;
let group;
before(async () => {
  backend = await startBackend();
  const seeded = await seed(backend, {
    users: ['alice', 'bob', 'carol'].map((handle) => ({ handle, displayName: handle[0].toUpperCase() + handle.slice(1) })),
    groups: [
      { direct: true, owner: 'alice', members: ['bob'] },
      { direct: true, owner: 'carol', members: ['bob'] },
      { name: 'Three of us', owner: 'alice', members: ['bob', 'carol'] },
    ],
  });
  const [alice, bob, carol] = seeded.users;
  people = { alice, bob, carol };
  [direct, otherDirect, group] = seeded.groups;
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who?.token, json });
const patch = (id, who, action) => call('PATCH', `/v1/direct-calls/${encodeURIComponent(id)}`, who, { action });
const notify = (who) => follow(backend, who, { kind: 'notify', id: who.id, mode: 'notify' });
const ring = async (who = people.alice, mode = 'voice', groupId = direct.id) => {
  const res = await call('POST', '/v1/direct-calls', who, { groupId, mode });
  assert.equal(res.status, 200, JSON.stringify(res.data));
  return res.data.call;
};

test('a ring reaches both parties; accept moves expiry far ahead; end finishes it; a finished call answers 409', LIMIT, async () => {
  const [a, b] = [await notify(people.alice), await notify(people.bob)];
  const started = await ring(people.alice, 'video');
  assert.equal(started.callee_id, people.bob.id);
  assert.equal(started.caller_name, 'Alice');
  assert.equal(started.status, 'ringing');
  for (const socket of [a, b]) assert.deepEqual(await socket.next(), { type: 'dm-call', call: started });
  assert.deepEqual((await call('GET', '/v1/direct-calls', people.bob)).data.calls.map((c) => c.id), [started.id]);

  assert.equal((await call('POST', '/v1/direct-calls', people.bob, { groupId: direct.id, mode: 'voice' })).status, 409, 'one live call per conversation');
  assert.equal((await patch(started.id, people.alice, 'accept')).status, 403, 'the caller cannot answer');

  const accepted = await patch(started.id, people.bob, 'accept');
  assert.equal(accepted.data.call.status, 'accepted');
  assert.ok(accepted.data.call.expires_at > started.expires_at + 3600);
  for (const socket of [a, b]) assert.equal((await socket.next()).call.status, 'accepted');

  assert.equal((await patch(started.id, people.alice, 'end')).status, 200);
  for (const socket of [a, b]) assert.equal((await socket.next()).call.status, 'ended');
  const again = await patch(started.id, people.bob, 'end');
  assert.deepEqual([again.status, again.data.error], [409, 'Call already ended']);
  assert.deepEqual((await call('GET', '/v1/direct-calls', people.alice)).data.calls, []);
  await Promise.all([a.close(), b.close()]);
});

test('decline by the callee; a cancel by the caller ends a ringing call', LIMIT, async () => {
  const declined = await ring();
  assert.equal((await patch(declined.id, people.bob, 'decline')).status, 200);
  assert.equal((await patch(declined.id, people.bob, 'accept')).status, 409);
  const cancelled = await ring();
  assert.equal((await patch(cancelled.id, people.alice, 'end')).status, 200);
  const late = await patch(cancelled.id, people.bob, 'accept');
  assert.deepEqual([late.status, late.data.error], [409, 'Call already ended']);
});

test('outsiders and strangers are refused with 403 or 404, never 401; a notify ticket is only for oneself', LIMIT, async () => {
  const live = await ring();
  for (const [res, allowed] of [
    [await patch(live.id, people.carol, 'end'), [404]],
    [await patch('no-such-call', people.alice, 'end'), [404]],
    [await call('POST', '/v1/direct-calls', people.carol, { groupId: direct.id, mode: 'voice' }), [403, 404]],
    [await call('POST', '/v1/direct-calls', people.alice, { groupId: group.id, mode: 'voice' }), [400]],
    [await call('POST', '/v1/live/ticket', people.carol, { kind: 'notify', id: people.bob.id, mode: 'notify' }), [403, 404]],
  ]) assert.ok(allowed.includes(res.status), `${res.status} ${JSON.stringify(res.data)}`);
  // Carol's own notify socket hears nothing of Alice and Bob's call.
  const c = await notify(people.carol);
  const cb = await ring(people.carol, 'voice', otherDirect.id);
  assert.equal((await c.next()).call.id, cb.id);
  assert.equal((await patch(live.id, people.alice, 'end')).status, 200);
  assert.equal((await patch(cb.id, people.carol, 'end')).status, 200);
  assert.equal((await c.next()).call.id, cb.id, 'the end of the other call never reached Carol');
  await c.close();
});

test('a call that rings out on the backend clock becomes missed, told to both', LIMIT, async () => {
  const b = await notify(people.bob);
  const started = await ring();
  assert.equal((await b.next()).call.status, 'ringing');
  await call('POST', '/__test/clock', null, { offsetSeconds: 46 });
  try {
    const frame = await b.next();
    assert.deepEqual([frame.call.id, frame.call.status], [started.id, 'missed']);
    assert.equal((await patch(started.id, people.bob, 'accept')).status, 409);
  } finally {
    await call('POST', '/__test/clock', null, { offsetSeconds: 0 });
    await b.close();
  }
});

test('a block ends a call ringing between the two and refuses new ones either way', LIMIT, async () => {
  const [b, c] = [await notify(people.bob), await notify(people.carol)];
  const started = await ring(people.carol, 'voice', otherDirect.id);
  for (const socket of [b, c]) assert.equal((await socket.next()).call.status, 'ringing');
  assert.equal((await call('POST', '/v1/safety/blocks', people.carol, { handle: 'bob' })).status, 200);
  for (const socket of [b, c]) {
    const { call: ended } = await socket.next();
    assert.deepEqual([ended.id, ended.status], [started.id, 'ended']);
  }
  for (const who of [people.bob, people.carol]) {
    assert.equal((await call('POST', '/v1/direct-calls', who, { groupId: otherDirect.id, mode: 'voice' })).status, 403, who.handle);
  }
  assert.equal((await patch(started.id, people.bob, 'accept')).status, 409);
  assert.equal((await call('DELETE', `/v1/safety/blocks/${people.bob.id}`, people.carol)).status, 200);
  await Promise.all([b.close(), c.close()]);
});

test('an accepted call ends a minute after neither party holds a seat in its room; a seated party keeps it', LIMIT, async (t) => {
  const clock = (offsetSeconds) => call('POST', '/__test/clock', null, { offsetSeconds });
  const status = async (id) => (await call('GET', '/v1/direct-calls', people.alice)).data.calls.find((c) => c.id === id)?.status ?? 'gone';
  const seat = async (who) => {
    const socket = await follow(backend, who, { kind: 'group', id: direct.id, mode: 'voice' });
    await socket.next();
    return socket;
  };
  const a = await notify(people.alice);
  t.after(async () => { await clock(0); await a.close(); });
  const nextStatus = async () => (await a.next()).call.status;

  // Accepted while nobody is seated: the grace runs from the accept.
  const empty = await ring();
  await patch(empty.id, people.bob, 'accept');
  assert.deepEqual([await nextStatus(), await nextStatus()], ['ringing', 'accepted']);
  await clock(50);
  assert.equal(await status(empty.id), 'accepted', 'still within the grace');
  await clock(60);
  assert.equal(await nextStatus(), 'ended', 'told with the usual frame');
  assert.equal(await status(empty.id), 'gone');

  // The caller waits seated: the call stays however long; once the last
  // party leaves, the grace runs from that leave.
  const aliceSeat = await seat(people.alice);
  const held = await ring();
  await patch(held.id, people.bob, 'accept');
  assert.deepEqual([await nextStatus(), await nextStatus()], ['ringing', 'accepted']);
  await clock(200);
  assert.equal(await status(held.id), 'accepted', 'the caller is seated');
  const bobSeat = await seat(people.bob);
  await aliceSeat.close();
  assert.equal((await bobSeat.next()).type, 'participant-left', 'the leave is taken');
  await clock(400);
  assert.equal(await status(held.id), 'accepted', 'the callee is still seated');
  await call('POST', '/__test/drop-sockets', null, { userId: people.bob.id });
  assert.equal(await status(held.id), 'accepted', 'the grace starts at the last leave');
  await clock(450);
  assert.equal(await status(held.id), 'accepted');
  await clock(460);
  assert.equal(await nextStatus(), 'ended');
});
