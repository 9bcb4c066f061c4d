// The permission model of a server: roles and their hierarchy, channel and
// voice-room overrides, kicks and bans, the audit log, deleting a server, the
// profile and the counts. Every refusal is a 403 (a 401 signs people out).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed, picture } from './helpers.js';
import { follow } from './live-client.js';

let backend;
let alice; let bob; let carol; let dave; let erin;
before(async () => {
  backend = await startBackend();
  [alice, bob, carol, dave, erin] = (await seed(backend, {
    users: ['alice', 'bob', 'carol', 'dave', 'erin'].map((handle) => ({ handle, displayName: handle.toUpperCase() })),
  })).users;
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who?.token, json });

// alice owns; carol is an administrator; bob manages roles at position 5
// (without ban); erin holds "Mods" at 3; dave is a plain member.
async function server() {
  const { spaces: [space] } = await seed(backend, {
    spaces: [{
      name: 'Rank Hall', owner: 'alice',
      roles: [
        { name: 'Managers', position: 5, permissions: ['manageRoles', 'kick', 'manageChannels'] },
        { name: 'Mods', position: 3, permissions: ['kick', 'ban'] },
        { name: 'Top', position: 9, permissions: [] },
      ],
      members: [{ handle: 'bob', roles: ['Managers'] }, { handle: 'carol', role: 'admin' }, { handle: 'erin', roles: ['Mods'] }, 'dave'],
      channels: [{ name: 'general' }, { name: 'staff' }],
      voiceRooms: [{ name: 'Lounge' }],
    }],
  });
  const role = (name) => space.roles.find((r) => r.name === name).id;
  return { ...space, base: `/v1/spaces/${space.id}`, role };
}

test('snapshot and member list carry roles, role ids, rank and the bits the roles add', async () => {
  const s = await server();
  const snap = (await call('GET', `${s.base}/admin`, bob)).data;
  assert.deepEqual(snap.roles.map((r) => [r.name, r.position]), [['Top', 9], ['Managers', 5], ['Mods', 3]]);
  assert.deepEqual(snap.members.find((m) => m.handle === 'bob').role_ids, [s.role('Managers')]);
  assert.equal(snap.actor.rank, 5);
  assert.deepEqual([snap.actor.permissions.manageRoles, snap.actor.permissions.ban, snap.actor.permissions.view], [true, false, true]);
  const list = (await call('GET', `${s.base}/members`, dave)).data.members;
  assert.equal(list.find((m) => m.handle === 'erin').role_names, 'Mods');
  const spaces = (await call('GET', '/v1/spaces', erin)).data.spaces;
  assert.equal(spaces.find((x) => x.id === s.id).permissions.ban, true);
});

test('hierarchy refusals', async () => {
  const s = await server();
  const mods = s.role('Mods');
  const bits = (await call('GET', `${s.base}/admin`, bob)).data.permissionKeys;
  const cases = [
    ['a role at the actor\'s own rank', bob, 'POST', '/roles', { name: 'Peer', color: '#112233', position: 5, permissions: 0 }, 403],
    ['a role above the actor', bob, 'PATCH', `/roles/${s.role('Top')}`, { name: 'Top', color: '#112233', position: 9, permissions: 0 }, 403],
    ['a position of 0', bob, 'POST', '/roles', { name: 'Zero', color: '#112233', position: 0, permissions: 0 }, 400],
    ['adding a bit the actor lacks', bob, 'POST', '/roles', { name: 'Bans', color: '#112233', position: 2, permissions: bits.ban }, 403],
    ['removing a bit the actor lacks', bob, 'PATCH', `/roles/${mods}`, { name: 'Mods', color: '#112233', position: 3, permissions: bits.kick }, 403],
    ['assigning a role with a foreign bit', bob, 'PATCH', `/members/${dave.id}`, { roleIds: [mods] }, 403],
    ['a member of equal rank', bob, 'PATCH', `/members/${carol.id}`, { roleIds: [] }, 403],
    ['systemRole by an administrator', carol, 'PATCH', `/members/${dave.id}`, { systemRole: 'admin' }, 403],
    ['kicking the owner', carol, 'DELETE', `/members/${alice.id}`, { reason: '' }, 403],
    ['kicking oneself', erin, 'DELETE', `/members/${erin.id}`, { reason: '' }, 403],
    ['banning a higher rank', erin, 'POST', '/bans', { userId: bob.id, reason: '' }, 403],
    ['deleting a server as an administrator', carol, 'DELETE', '', { confirm: 'Rank Hall' }, 403],
  ];
  for (const [label, who, method, route, body, status] of cases) {
    assert.equal((await call(method, `${s.base}${route}`, who, body)).status, status, label);
  }
  // A save that keeps a foreign bit as it was passes.
  const kept = await call('PATCH', `${s.base}/roles/${mods}`, bob, { name: 'Moderators', color: '#112233', position: 4, permissions: bits.kick | bits.ban | bits.manageChannels });
  assert.equal(kept.status, 200);
  const after = (await call('GET', `${s.base}/admin`, bob)).data.roles.find((r) => r.id === mods);
  assert.deepEqual([after.name, after.position, after.permissions], ['Moderators', 4, bits.kick | bits.ban | bits.manageChannels]);
  // An assigned role grants its bits at once.
  assert.equal((await call('DELETE', `${s.base}/members/${dave.id}`, dave, {})).status, 403);
  assert.equal((await call('PATCH', `${s.base}/members/${dave.id}`, alice, { roleIds: [mods] })).status, 200);
  const frank = (await seed(backend, { users: [{ handle: `frank${Date.now() % 100000}` }] })).users[0];
  await call('POST', `${s.base}/invite`, alice, { handle: frank.handle });
  assert.equal((await call('DELETE', `${s.base}/members/${frank.id}`, dave, { reason: 'test' })).status, 200);
});

test('overrides: @everyone denied view hides the channel, refuses its messages and revokes the socket; role allows win', async () => {
  const s = await server();
  const [general, staff] = s.channels.map((c) => c.id);
  const keys = (await call('GET', `${s.base}/admin`, alice)).data.permissionKeys;
  const socket = await follow(backend, dave, { kind: 'channel', id: staff });
  assert.equal((await call('PATCH', `${s.base}/channels/${staff}/permissions`, alice, { roleId: 'everyone', allow: 0, deny: keys.view })).status, 200);
  assert.deepEqual(await socket.next(), { type: 'access-revoked' });
  assert.deepEqual((await call('GET', `${s.base}/channels`, dave)).data.channels.map((c) => c.id), [general]);
  assert.equal((await call('GET', `/v1/messages?type=channel&id=${staff}`, dave)).status, 403);
  // Mods are let back in; administrators never lose it.
  await call('PATCH', `${s.base}/channels/${staff}/permissions`, alice, { roleId: s.role('Mods'), allow: keys.view, deny: keys.send });
  const erinList = (await call('GET', `${s.base}/channels`, erin)).data.channels;
  assert.deepEqual(erinList.map((c) => [c.id, c.can_send]), [[general, true], [staff, false]]);
  assert.equal((await call('POST', '/v1/messages', erin, { type: 'channel', id: staff, body: 'hi' })).status, 403);
  assert.equal((await call('POST', '/v1/messages', carol, { type: 'channel', id: staff, body: 'hi' })).status, 200);
  const overrides = (await call('GET', `${s.base}/channels/${staff}/permissions`, bob)).data.overrides;
  assert.deepEqual(overrides.find((o) => o.role_id === 'everyone'), { role_id: 'everyone', allow_bits: 0, deny_bits: keys.view });
  // Voice: connect denied for @everyone follows into the room list.
  const room = s.voiceRooms[0].id;
  await call('PATCH', `${s.base}/voice-rooms/${room}/permissions`, alice, { roleId: 'everyone', allow: 0, deny: keys.connect });
  const rooms = (await call('GET', `${s.base}/voice-rooms`, dave)).data.rooms;
  assert.deepEqual(rooms.map((r) => r.can_connect), [false]);
});

test('bans: refuse invite joins and the add-by-handle route until lifted; the person stays signed in', async () => {
  const s = await server();
  assert.equal((await call('POST', `${s.base}/bans`, erin, { userId: dave.id, reason: 'spam' })).status, 200);
  assert.deepEqual((await call('GET', `${s.base}/bans`, erin)).data.bans.map((b) => [b.handle, b.reason]), [['dave', 'spam']]);
  const code = (await call('POST', `${s.base}/invites`, alice, { hours: 24 })).data.invite.code;
  assert.equal((await call('POST', `/v1/server-invites/${code}/join`, dave)).status, 403);
  assert.equal((await call('POST', `${s.base}/invite`, alice, { handle: 'dave' })).status, 403);
  assert.equal((await call('GET', '/v1/me', dave)).status, 200);
  assert.equal((await call('DELETE', `${s.base}/bans/${dave.id}`, erin, {})).status, 200);
  assert.equal((await call('POST', `/v1/server-invites/${code}/join`, dave)).status, 200);
});

test('audit: every administration write is recorded, newest first, in seconds', async () => {
  const s = await server();
  const before = Math.floor(Date.now() / 1000);
  await call('PATCH', s.base, alice, { name: 'Rank Hall 2' });
  await call('POST', `${s.base}/categories`, alice, { name: 'Talk' });
  await call('POST', '/v1/custom-emojis', alice, { space: s.id, name: 'wave', mime: 'image/png', data: picture('image/png', 80).toString('base64') });
  await call('DELETE', `${s.base}/members/${dave.id}`, erin, { reason: 'noise' });
  const events = (await call('GET', `${s.base}/audit`, carol)).data.events;
  assert.deepEqual(events.map((e) => e.action), ['member.kick', 'emoji.create', 'category.create', 'server.update']);
  assert.equal(events[0].actor_name, 'ERIN');
  assert.deepEqual(JSON.parse(events[0].details), { name: 'dave', reason: 'noise' });
  assert.ok(events.every((e) => e.created_at >= before && e.created_at < before + 60));
  assert.equal((await call('GET', `${s.base}/audit`, erin)).status, 403);
});

test('deleting a server: exact name only; its messages, members and sockets go', async () => {
  const s = await server();
  const [general] = s.channels.map((c) => c.id);
  const sent = await call('POST', '/v1/messages', dave, { type: 'channel', id: general, body: 'bye' });
  const socket = await follow(backend, dave, { kind: 'channel', id: general });
  assert.equal((await call('DELETE', s.base, alice, { confirm: 'rank hall' })).status, 400);
  assert.equal((await call('DELETE', s.base, alice, { confirm: 'Rank Hall' })).status, 200);
  assert.deepEqual(await socket.next(), { type: 'access-revoked' });
  assert.equal((await call('GET', `/v1/messages?type=channel&id=${general}`, dave)).status, 404);
  assert.equal((await call('PATCH', `/v1/messages/${sent.data.message.id}`, dave, { body: 'edit' })).status, 404);
  assert.ok(!(await call('GET', '/v1/spaces', dave)).data.spaces.some((x) => x.id === s.id));
});

test('profile: checked fields, real banner pictures only; insights are real counts', async () => {
  const s = await server();
  const webp = `data:image/webp;base64,${picture('image/webp', 2000).toString('base64')}`;
  const good = { tagline: 'Hi', serverTag: 'GAME', traits: [' Chess ', '', 'Go'], bannerColor: 'custom', bannerData: webp };
  assert.equal((await call('PATCH', `${s.base}/profile`, dave, good)).status, 403);
  assert.equal((await call('PATCH', `${s.base}/profile`, alice, good)).status, 200);
  assert.deepEqual((await call('GET', `${s.base}/profile`, dave)).data.profile, { ...good, traits: ['Chess', 'Go'] });
  const hostile = [
    { serverTag: 'game' }, { serverTag: 'GAMES' }, { traits: ['a', 'b', 'c', 'd', 'e', 'f'] }, { traits: ['x'.repeat(25)] },
    { bannerColor: 'plaid' }, { bannerData: 'data:image/png;base64,AAAA");background:url(x' },
    { bannerData: `data:image/png;base64,${picture('image/webp', 64).toString('base64')}` },
    { bannerData: `data:image/svg+xml;base64,${Buffer.from('<svg/>').toString('base64')}` },
    { bannerData: `data:image/webp;base64,${picture('image/webp', 121000).toString('base64')}` },
  ];
  for (const patch of hostile) assert.equal((await call('PATCH', `${s.base}/profile`, alice, { ...good, ...patch })).status, 400, JSON.stringify(patch).slice(0, 80));
  await call('POST', '/v1/messages', dave, { type: 'channel', id: s.channels[0].id, body: 'one' });
  await call('POST', '/v1/messages', dave, { type: 'channel', id: s.channels[1].id, body: 'two' });
  await call('POST', '/v1/messages', erin, { type: 'channel', id: s.channels[0].id, body: 'three' });
  assert.deepEqual((await call('GET', `${s.base}/insights`, dave)).data,
    { members: 5, messagesLast7Days: 3, activePostersLast7Days: 2, textChannels: 2, voiceChannels: 1, customEmoji: 0 });
});
