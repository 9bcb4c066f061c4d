// Friends, direct conversations and people discovery: who may send, accept,
// decline, cancel and remove; the refusal statuses; one conversation per pair;
// what discovery shows and hides.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startBackend, seed } from './helpers.js';
import { openStore } from '../../local-backend/store.js';
import { privacyOf } from '../../local-backend/friends.js';

let backend;
let alice; let bob; let carol; let dave;
before(async () => { backend = await startBackend(); });
after(() => backend.stop());
beforeEach(async () => {
  await backend.request('/__test/reset', { method: 'POST', json: {} });
  [alice, bob, carol, dave] = (await seed(backend, {
    users: [['alice', 'Alice Liddell'], ['bob', 'Bob Builder'], ['carol', 'Carol ÉCLAIR'], ['dave', 'Dave']].map(([handle, displayName]) => ({ handle, displayName })),
  })).users;
});

const call = (method, p, who, json) => backend.request(p, { method, token: who?.token, json });
const lists = async (who) => (await call('GET', '/v1/friends', who)).data;
const sendRequest = (from, handle) => call('POST', '/v1/friends/requests', from, { handle });
const statusOf = async (...args) => (await call(...args)).status;

test('a request goes from sender to recipient; accepting makes friends on both sides with their presence', async () => {
  assert.equal((await sendRequest(alice, '@bob')).status, 200);
  const [sent] = (await lists(alice)).outgoing;
  await seed(backend, { friendRequests: ['dave', 'carol'].map((from) => ({ from, to: 'bob' })) });
  const [received, ...later] = (await lists(bob)).incoming;
  assert.deepEqual(later.map((r) => r.handle), ['dave', 'carol']);
  assert.equal(sent.handle, 'bob');
  assert.equal(received.handle, 'alice');
  assert.equal(sent.request_id, received.request_id);
  assert.match(sent.request_id, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);

  assert.equal((await call('PATCH', '/v1/profile', bob, { status: 'busy' })).status, 200);
  assert.equal(await statusOf('PATCH', `/v1/friends/requests/${received.request_id}`, bob, { action: 'accept' }), 200);
  const mine = await lists(alice);
  assert.deepEqual(mine.friends.map((f) => [f.handle, f.presence]), [['bob', 'busy']]);
  assert.deepEqual([mine.incoming, mine.outgoing], [[], []]);
  const theirs = await lists(bob);
  assert.deepEqual(theirs.friends.map((f) => [f.handle, f.presence]), [['alice', 'available']]);
  assert.deepEqual([theirs.incoming.map((r) => r.handle), theirs.outgoing], [['dave', 'carol'], []]);

  assert.equal(await statusOf('DELETE', `/v1/friends/${bob.id}`, alice), 200);
  assert.equal((await lists(bob)).friends.length, 0);
  assert.equal(await statusOf('DELETE', `/v1/friends/${bob.id}`, alice), 404);
});

test('refusals: unknown handle, self, already friends or pending, requests switched off; no session is the only 401', async () => {
  await seed(backend, { friends: [['alice', 'carol']], friendRequests: [{ from: 'dave', to: 'alice' }] });
  const cases = [
    [alice, 'nobody_here', 404],
    [alice, 'alice', 400],
    [alice, 'carol', 409],
    [carol, '@ALICE', 409],
    [alice, 'dave', 409],
    [dave, 'alice', 409],
    [null, 'bob', 401],
  ];
  for (const [who, handle, status] of cases) assert.equal((await sendRequest(who, handle)).status, status, `${who?.handle} → ${handle}`);

  assert.equal((await call('PATCH', '/v1/preferences', bob, { allowFriendRequests: false })).status, 200);
  assert.equal((await sendRequest(alice, 'bob')).status, 403);
});

test('only the recipient accepts or declines and only the sender cancels; anyone else is told 404', async () => {
  const { friendRequests: [{ id }] } = await seed(backend, { friendRequests: [{ from: 'alice', to: 'bob' }] });
  const refused = [
    ['PATCH', `/v1/friends/requests/${id}`, alice, { action: 'accept' }],
    ['PATCH', `/v1/friends/requests/${id}`, carol, { action: 'accept' }],
    ['DELETE', `/v1/friends/requests/${id}`, alice],
    ['DELETE', `/v1/friends/requests/${id}`, carol],
    ['DELETE', `/v1/friends/outgoing/${id}`, bob],
    ['DELETE', `/v1/friends/outgoing/${id}`, carol],
    ['DELETE', `/v1/friends/outgoing/${encodeURIComponent('../x')}`, alice],
  ];
  for (const [method, p, who, json] of refused) assert.equal(await statusOf(method, p, who, json), 404, `${method} ${p} as ${who.handle}`);
  assert.equal(await statusOf('PATCH', `/v1/friends/requests/${id}`, bob, { action: 'maybe' }), 400);
  assert.equal((await lists(bob)).incoming.length, 1);

  assert.equal(await statusOf('DELETE', `/v1/friends/requests/${id}`, bob), 200);
  assert.equal((await lists(alice)).outgoing.length, 0);

  const { friendRequests: [{ id: again }] } = await seed(backend, { friendRequests: [{ from: 'alice', to: 'bob' }] });
  assert.equal(await statusOf('DELETE', `/v1/friends/outgoing/${again}`, alice), 200);
  assert.equal((await lists(bob)).incoming.length, 0);
  assert.equal(await statusOf('DELETE', `/v1/friends/outgoing/${again}`, alice), 404);
});

test('direct conversations: friends only, one group per pair however often or quickly asked', async () => {
  await seed(backend, { friends: [['alice', 'bob']] });
  assert.equal(await statusOf('POST', '/v1/directs', alice, { handle: 'carol' }), 403);
  assert.equal(await statusOf('POST', '/v1/directs', alice, { handle: 'nobody_here' }), 404);
  assert.equal(await statusOf('POST', '/v1/directs', alice, { handle: 'alice' }), 400);

  const answers = await Promise.all([
    call('POST', '/v1/directs', alice, { handle: 'bob' }),
    call('POST', '/v1/directs', alice, { handle: '@bob' }),
    call('POST', '/v1/directs', bob, { handle: 'alice' }),
  ]);
  assert.deepEqual(answers.map((a) => a.status), [200, 200, 200]);
  const ids = new Set(answers.map((a) => a.data.group_id));
  assert.equal(ids.size, 1);
  const groups = (await call('GET', '/v1/groups', alice)).data.groups;
  assert.deepEqual(groups.map((g) => [g.id, g.is_direct, g.name, g.other_handle]), [[[...ids][0], true, 'Bob Builder', 'bob']]);
});

test('discovery: people sharing a server when browsing, name or handle in any case when searching, never the viewer', async () => {
  await seed(backend, {
    spaces: [{ name: 'Book Club', owner: 'alice', members: ['bob'] }, { name: 'Chess', owner: 'bob', members: ['alice'] }],
    friends: [['alice', 'carol']],
    friendRequests: [{ from: 'dave', to: 'alice' }],
  });
  const discover = async (q) => (await call('GET', `/v1/people/discover${q === undefined ? '' : `?q=${encodeURIComponent(q)}`}`, alice)).data.people;

  assert.deepEqual((await discover()).map((p) => [p.handle, p.shared_servers, p.relationship]), [['bob', 2, 'none']]);
  assert.deepEqual((await discover('éclair')).map((p) => [p.handle, p.relationship, p.request_id]), [['carol', 'friend', null]]);
  const [incoming] = await discover('@DAV');
  assert.equal(incoming.relationship, 'incoming');
  assert.equal(incoming.request_id, (await lists(alice)).incoming[0].request_id);
  assert.deepEqual(await discover('alice'), []);
  assert.deepEqual((await discover('b')).map((p) => p.handle), ['bob']);
  assert.equal((await call('GET', `/v1/people/discover?q=${'x'.repeat(65)}`, alice)).status, 400);
  assert.equal(await statusOf('GET', '/v1/people/discover'), 401);

  assert.equal((await call('PATCH', '/v1/preferences', bob, { discoverable: false })).status, 200);
  assert.deepEqual(await discover(), []);
  assert.deepEqual(await discover('bob'), []);
});

test('privacy switches read from stored preferences: on without a record or a readable one; off only when stored off', () => {
  const store = openStore();
  // Only the reading rule is under test: records need no user rows here.
  store.db.pragma('foreign_keys = OFF');
  const on = { discoverable: true, allowFriendRequests: true };
  const cases = [
    [null, on],
    ['{"discoverable":false}', { discoverable: false, allowFriendRequests: true }],
    ['{"allowFriendRequests":false,"theme":"dark"}', { discoverable: true, allowFriendRequests: false }],
    ['{"discoverable":0}', on],
    ['not json', on],
  ];
  for (const [data, expected] of cases) {
    store.run('DELETE FROM user_preferences');
    if (data !== null) store.run('INSERT INTO user_preferences (user_id, data) VALUES (?, ?)', 'u1', data);
    assert.deepEqual(privacyOf(store, 'u1'), expected, String(data));
  }
  store.close();
});

test('a block ends all contact both ways until lifted, and lifting it restores nothing', async () => {
  for (const [blocker, blocked] of [['alice', 'bob'], ['bob', 'alice']]) {
    await backend.request('/__test/reset', { method: 'POST', json: {} });
    const users = (await seed(backend, {
      users: ['alice', 'bob', 'carol'].map((handle) => ({ handle, displayName: handle })),
      spaces: [{ name: 'Book Club', owner: 'alice', members: ['bob'] }],
      groups: [{ name: 'Shared crew', owner: 'alice', members: ['bob'] }, { name: 'Carol crew', owner: 'carol', members: ['alice', 'bob'] }],
      friends: [['alice', 'bob']],
      friendRequests: [{ from: 'bob', to: 'alice' }, { from: 'carol', to: 'alice' }],
    }));
    const [a, b] = users.users;
    const who = { alice: a, bob: b };
    const [self, other] = [who[blocker], who[blocked]];
    const [shared] = users.groups;
    const direct = (await call('POST', '/v1/directs', a, { handle: 'bob' })).data.group_id;
    assert.equal(await statusOf('POST', '/v1/safety/blocks', self, { handle: other.handle }), 200);

    assert.deepEqual((await lists(a)).friends, []);
    assert.deepEqual((await lists(a)).incoming.map((r) => r.handle), ['carol'], 'only the pair’s requests go');
    assert.deepEqual(Object.values(await lists(b)).flat(), []);
    for (const [me, them] of [[self, other], [other, self]]) {
      const { groups: [mine], spaces: [myServer] } = await seed(backend, {
        groups: [{ name: 'Mine', owner: me.handle, members: ['carol'] }],
        spaces: [{ name: 'My server', owner: me.handle }],
      });
      const refusals = [
        ['POST', '/v1/friends/requests', { handle: them.handle }],
        ['POST', '/v1/directs', { handle: them.handle }],
        ['POST', '/v1/groups', { name: 'New crew', members: ['carol', them.handle] }],
        ['POST', `/v1/groups/${mine.id}/invite`, { handle: them.handle }],
        ['POST', `/v1/spaces/${myServer.id}/invite`, { handle: them.handle }],
        ['POST', '/v1/direct-calls', { groupId: direct, mode: 'voice' }],
      ];
      for (const [method, p, json] of refusals) assert.equal(await statusOf(method, p, me, json), 403, `${me.handle}: ${method} ${p}`);
      const addRefusal = me === self ? `You blocked @${them.handle}. Unblock them first.` : `You cannot add @${them.handle} to this server`;
      assert.equal((await call('POST', `/v1/spaces/${myServer.id}/invite`, me, { handle: them.handle })).data.error, addRefusal, 'the blocked one is not told why');
      const members = async (p) => (await call('GET', p, me)).data.members.map((m) => m.handle);
      assert.deepEqual([await members(`/v1/groups/${mine.id}/members`), await members(`/v1/spaces/${myServer.id}/members`)], [[me.handle, 'carol'], [me.handle]], `${me.handle} added nobody`);
      const discover = async (q) => (await call('GET', `/v1/people/discover${q ? `?q=${q}` : ''}`, me)).data.people.map((p) => p.handle);
      assert.deepEqual([await discover(), await discover(them.handle)], [[], []], `${me.handle} discovers`);
      assert.equal(await statusOf('GET', `/v1/messages?type=group&id=${shared.id}`, me), 200, 'a shared group chat stays');
      assert.equal(await statusOf('POST', `/v1/spaces/${myServer.id}/invite`, me, { handle: 'carol' }), 200, 'others can still be added');
    }
    const refusal = async (me, them) => (await call('POST', '/v1/directs', me, { handle: them.handle })).data.error;
    assert.equal(await refusal(self, other), `You blocked @${other.handle}. Unblock them first.`);
    assert.equal(await refusal(other, self), 'You can only message your friends directly', 'the block is not revealed');

    // A request left from before the block cannot be accepted either way.
    const { friendRequests: [fromSelf, fromOther] } = await seed(backend, { friendRequests: [{ from: self.handle, to: other.handle }, { from: other.handle, to: self.handle }] });
    assert.equal(await statusOf('PATCH', `/v1/friends/requests/${fromSelf.id}`, other, { action: 'accept' }), 403);
    assert.equal(await statusOf('PATCH', `/v1/friends/requests/${fromOther.id}`, self, { action: 'accept' }), 403);
    assert.equal(await statusOf('DELETE', `/v1/friends/outgoing/${fromSelf.id}`, self), 200);
    assert.equal(await statusOf('DELETE', `/v1/friends/outgoing/${fromOther.id}`, other), 200);

    assert.equal(await statusOf('DELETE', `/v1/safety/blocks/${other.id}`, self), 200);
    assert.deepEqual((await lists(a)).friends, []);
    assert.equal(await statusOf('POST', '/v1/directs', a, { handle: 'bob' }), 403);
    assert.equal(await statusOf('POST', '/v1/friends/requests', other, { handle: self.handle }), 200);
  }
});

test('a store kept from before blocks ended friendships loses the blocked pairs’ friendships and requests on open', () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-blocks-'));
  try {
    let store = openStore({ dataDir });
    const ids = ['00000000-0000-4000-8000-00000000000a', '00000000-0000-4000-8000-00000000000b', '00000000-0000-4000-8000-00000000000c'];
    for (const [i, id] of ids.entries()) store.run("INSERT INTO users (id, handle, display_name, webauthn_user_id, created_at) VALUES (?, ?, 'x', 'w', 0)", id, `user_${i}`);
    const [a, b, c] = ids;
    store.run('INSERT INTO friendships (user_a, user_b, created_at) VALUES (?, ?, 0), (?, ?, 0)', a, b, a, c);
    store.run("INSERT INTO friend_requests (id, sender_id, recipient_id, created_at) VALUES ('r1', ?, ?, 0), ('r2', ?, ?, 0)", b, a, c, b);
    store.run('INSERT INTO user_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, 0)', b, a);
    store.close();
    store = openStore({ dataDir });
    assert.deepEqual(store.all('SELECT user_a, user_b FROM friendships'), [{ user_a: a, user_b: c }]);
    assert.deepEqual(store.all('SELECT id FROM friend_requests'), [{ id: 'r2' }]);
    store.close();
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
