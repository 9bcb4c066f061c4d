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
    ['deleting a role with a foreign bit', bob, 'DELETE', `/roles/${mods}`, { confirm: 'Mods' }, 403],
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
  // The refused delete left the role and its holder alone; one with only the actor's bits goes.
  assert.deepEqual((await call('GET', `${s.base}/admin`, alice)).data.members.find((m) => m.handle === 'erin').role_ids, [mods]);
  const helpers = (await call('POST', `${s.base}/roles`, bob, { name: 'Helpers', color: '#112233', position: 2, permissions: bits.kick })).data.role.id;
  assert.equal((await call('DELETE', `${s.base}/roles/${helpers}`, bob, { confirm: 'Helpers' })).status, 200);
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
  const overrides = (await call('GET', `${s.base}/channels/${staff}/permissions`, alice)).data.overrides;
  assert.deepEqual(overrides.find((o) => o.role_id === 'everyone'), { role_id: 'everyone', allow_bits: 0, deny_bits: keys.view });
  // Voice: connect denied for @everyone follows into the room list.
  const room = s.voiceRooms[0].id;
  await call('PATCH', `${s.base}/voice-rooms/${room}/permissions`, alice, { roleId: 'everyone', allow: 0, deny: keys.connect });
  const rooms = (await call('GET', `${s.base}/voice-rooms`, dave)).data.rooms;
  assert.deepEqual(rooms.map((r) => r.can_connect), [false]);
});

test('a member update is checked whole: a refused part leaves the other unapplied', async () => {
  const s = await server();
  const mods = s.role('Mods');
  const standing = async () => {
    const m = (await call('GET', `${s.base}/admin`, alice)).data.members.find((x) => x.handle === 'dave');
    return [m.role, m.role_ids];
  };
  const refused = [
    [{ systemRole: 'admin', roleIds: ['no-such-role'] }, 404],
    [{ systemRole: 'admin', roleIds: 'Mods' }, 400],
    [{ systemRole: 'owner', roleIds: [mods] }, 400],
  ];
  for (const [body, status] of refused) {
    assert.equal((await call('PATCH', `${s.base}/members/${dave.id}`, alice, body)).status, status, JSON.stringify(body));
    assert.deepEqual(await standing(), ['member', []], JSON.stringify(body));
  }
  assert.equal((await call('PATCH', `${s.base}/members/${dave.id}`, alice, { systemRole: 'admin', roleIds: [mods] })).status, 200);
  assert.deepEqual(await standing(), ['admin', [mods]]);
});

// alice makes "vault" private and the voice room "Backroom" hidden, hides
// "staff" from the Managers role and takes `send` away in "general".
async function lockedServer() {
  const s = await server();
  const [general, staff] = s.channels.map((c) => c.id);
  const keys = (await call('GET', `${s.base}/admin`, alice)).data.permissionKeys;
  const vault = (await call('POST', `${s.base}/channels`, alice, { name: 'vault', topic: 'secret plans' })).data.channel.id;
  await call('POST', `${s.base}/voice-rooms`, alice, { name: 'Backroom' });
  const backroom = (await call('GET', `${s.base}/admin`, alice)).data.voice.find((v) => v.name === 'Backroom').id;
  const lounge = s.voiceRooms[0].id;
  const locks = [
    [`/channels/${vault}`, 'everyone', 0, keys.view],
    [`/voice-rooms/${backroom}`, 'everyone', 0, keys.view],
    [`/channels/${staff}`, s.role('Managers'), 0, keys.view],
    [`/channels/${general}`, 'everyone', 0, keys.send],
  ];
  for (const [route, roleId, allow, deny] of locks) {
    assert.equal((await call('PATCH', `${s.base}${route}/permissions`, alice, { roleId, allow, deny })).status, 200, route);
  }
  return { ...s, keys, general, staff, vault, backroom, lounge };
}

test('overrides are changed only by who manages that channel, for roles below them; owners and administrators pass', async () => {
  const s = await lockedServer();
  const { keys } = s;
  const overridesOf = async (route) => (await call('GET', `${s.base}${route}/permissions`, alice)).data.overrides;
  const kept = await Promise.all([`/channels/${s.vault}`, `/voice-rooms/${s.backroom}`, `/channels/${s.staff}`, `/channels/${s.general}`].map(overridesOf));
  const cases = [
    ['open a private channel', bob, 'PATCH', `/channels/${s.vault}`, { roleId: 'everyone', allow: keys.view, deny: 0 }, 403],
    ['read a private channel\'s overrides', bob, 'GET', `/channels/${s.vault}`, undefined, 403],
    ['open a hidden voice room', bob, 'PATCH', `/voice-rooms/${s.backroom}`, { roleId: 'everyone', allow: keys.view, deny: 0 }, 403],
    ['lift @everyone in a channel hidden from the actor', bob, 'PATCH', `/channels/${s.staff}`, { roleId: 'everyone', allow: keys.view, deny: 0 }, 403],
    ['let a lower role into a channel hidden from the actor', bob, 'PATCH', `/channels/${s.staff}`, { roleId: s.role('Mods'), allow: keys.view, deny: 0 }, 403],
    ['lift a bit the actor lacks in that channel', bob, 'PATCH', `/channels/${s.general}`, { roleId: 'everyone', allow: 0, deny: 0 }, 403],
    ['a role at the actor\'s own rank', bob, 'PATCH', `/channels/${s.general}`, { roleId: s.role('Managers'), allow: 0, deny: keys.connect }, 403],
    ['a role above the actor', bob, 'PATCH', `/channels/${s.general}`, { roleId: s.role('Top'), allow: 0, deny: keys.connect }, 403],
    ['a role below the actor', bob, 'PATCH', `/channels/${s.general}`, { roleId: s.role('Mods'), allow: 0, deny: keys.connect }, 200],
    ['@everyone where the actor holds the bit', bob, 'PATCH', `/voice-rooms/${s.lounge}`, { roleId: 'everyone', allow: 0, deny: keys.connect }, 200],
    ['an administrator opens the private channel to a role', carol, 'PATCH', `/channels/${s.vault}`, { roleId: s.role('Mods'), allow: keys.view, deny: 0 }, 200],
  ];
  for (const [label, who, method, route, body, status] of cases) {
    assert.equal((await call(method, `${s.base}${route}/permissions`, who, body)).status, status, label);
  }
  // The owner's denies stand, and stay in force for the manager.
  assert.deepEqual((await overridesOf(`/channels/${s.vault}`)).find((o) => o.role_id === 'everyone'), kept[0].find((o) => o.role_id === 'everyone'));
  assert.deepEqual(await overridesOf(`/voice-rooms/${s.backroom}`), kept[1]);
  assert.deepEqual(await overridesOf(`/channels/${s.staff}`), kept[2]);
  assert.deepEqual((await overridesOf(`/channels/${s.general}`)).find((o) => o.role_id === 'everyone'), kept[3].find((o) => o.role_id === 'everyone'));
  assert.deepEqual((await call('GET', `${s.base}/channels`, bob)).data.channels.map((c) => c.id), [s.general]);
  assert.equal((await call('GET', `/v1/messages?type=channel&id=${s.vault}`, bob)).status, 403);

  // @everyone counts as the lowest role: a manager without any role may not touch it.
  const { spaces: [open] } = await seed(backend, {
    spaces: [{ name: 'Open Hall', owner: 'alice', members: ['dave'], memberPermissions: ['view', 'send', 'connect', 'manageChannels'], channels: [{ name: 'general' }] }],
  });
  const route = `/v1/spaces/${open.id}/channels/${open.channels[0].id}/permissions`;
  assert.equal((await call('PATCH', route, dave, { roleId: 'everyone', allow: 0, deny: keys.send })).status, 403);
});

test('the settings snapshot lists for members only the channels and voice rooms they may see; a manager reorders and edits only those', async () => {
  const s = await lockedServer();
  const names = async (who) => {
    const snap = (await call('GET', `${s.base}/admin`, who)).data;
    return [snap.channels.map((c) => c.name), snap.voice.map((v) => v.name)];
  };
  assert.deepEqual(await names(dave), [['general', 'staff'], ['Lounge']]);
  assert.deepEqual(await names(bob), [['general'], ['Lounge']]);
  for (const staffer of [alice, carol]) assert.deepEqual(await names(staffer), [['general', 'staff', 'vault'], ['Lounge', 'Backroom']]);
  assert.ok(!JSON.stringify((await call('GET', `${s.base}/admin`, dave)).data).includes('secret plans'));
  // The snapshot agrees with the channel list.
  assert.deepEqual((await call('GET', `${s.base}/channels`, dave)).data.channels.map((c) => c.name), ['general', 'staff']);

  const news = (await call('POST', `${s.base}/channels`, bob, { name: 'news' })).data.channel.id;
  const order = (ids) => call('PATCH', `${s.base}/order`, bob, { kind: 'channels', ids });
  assert.equal((await order([s.general, news, s.staff])).status, 400, 'a hidden id is not the actor\'s to place');
  assert.equal((await order([news, s.general])).status, 200);
  assert.deepEqual((await names(alice))[0], ['news', 'staff', 'vault', 'general']);

  const writes = [
    ['rename a hidden channel', 'PATCH', `/channels/${s.vault}`, { name: 'mine' }, 403],
    ['delete a hidden channel', 'DELETE', `/channels/${s.staff}`, { confirm: 'staff' }, 403],
    ['rename a hidden voice room', 'PATCH', `/voice-rooms/${s.backroom}`, { name: 'Mine' }, 403],
    ['delete a hidden voice room', 'DELETE', `/voice-rooms/${s.backroom}`, { confirm: 'Backroom' }, 403],
    ['rename a channel the actor sees', 'PATCH', `/channels/${news}`, { name: 'updates' }, 200],
    ['delete a voice room the actor sees', 'DELETE', `/voice-rooms/${s.lounge}`, { confirm: 'Lounge' }, 200],
  ];
  for (const [label, method, route, body, status] of writes) {
    assert.equal((await call(method, `${s.base}${route}`, bob, body)).status, status, label);
  }
  assert.deepEqual(await names(alice), [['updates', 'staff', 'vault', 'general'], ['Backroom']]);
});

test('the settings snapshot names for members only the categories they see into, and a manager reaches only those', async () => {
  const s = await lockedServer();
  const category = async (name, entries) => {
    const id = (await call('POST', `${s.base}/categories`, alice, { name })).data.category.id;
    for (const route of entries) assert.equal((await call('PATCH', `${s.base}${route}`, alice, { categoryId: id })).status, 200, route);
    return id;
  };
  // "Private" holds only entries hidden from every member, "Staff" one hidden
  // from bob's role, "Mixed" a hidden and an open one; "Empty" nothing.
  const priv = await category('Private', [`/channels/${s.vault}`]);
  const staff = await category('Staff', [`/channels/${s.staff}`]);
  const mixed = await category('Mixed', [`/channels/${s.general}`, `/voice-rooms/${s.backroom}`]);
  const empty = await category('Empty', []);
  const categories = async (who) => (await call('GET', `${s.base}/admin`, who)).data.categories.map((c) => c.name);
  const seen = [
    [dave, ['Staff', 'Mixed', 'Empty']],
    [bob, ['Mixed', 'Empty']],
    [alice, ['Private', 'Staff', 'Mixed', 'Empty']],
    [carol, ['Private', 'Staff', 'Mixed', 'Empty']],
  ];
  for (const [who, names] of seen) assert.deepEqual(await categories(who), names, who.handle);

  const writes = [
    ['rename a hidden category', 'PATCH', `/categories/${priv}`, { name: 'Mine' }, 404],
    ['delete a hidden category', 'DELETE', `/categories/${staff}`, { confirm: 'Staff' }, 404],
    ['create a channel in a hidden category', 'POST', '/channels', { name: 'leak', categoryId: priv }, 404],
    ['create a voice room in a hidden category', 'POST', '/voice-rooms', { name: 'Leak', categoryId: staff }, 404],
    ['move a voice room into a hidden category', 'PATCH', `/voice-rooms/${s.lounge}`, { categoryId: priv }, 404],
    ['place a hidden category', 'PATCH', '/order', { kind: 'categories', ids: [priv, empty, mixed] }, 400],
    ['order the categories the actor sees', 'PATCH', '/order', { kind: 'categories', ids: [empty, mixed] }, 200],
    ['rename a category the actor sees', 'PATCH', `/categories/${mixed}`, { name: 'Open' }, 200],
    ['move a voice room into an empty category', 'PATCH', `/voice-rooms/${s.lounge}`, { categoryId: empty }, 200],
  ];
  for (const [label, method, route, body, status] of writes) {
    assert.equal((await call(method, `${s.base}${route}`, bob, body)).status, status, label);
  }
  // The hidden categories keep their names, entries and places.
  assert.deepEqual(await categories(alice), ['Private', 'Staff', 'Empty', 'Open']);
  const snap = (await call('GET', `${s.base}/admin`, alice)).data;
  assert.deepEqual([snap.channels.find((c) => c.id === s.vault).category_id, snap.voice.find((v) => v.id === s.lounge).category_id], [priv, empty]);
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
  // A moderator's removal of someone else's message is recorded; one's own is not.
  const post = async (who, body) => (await call('POST', '/v1/messages', who, { type: 'channel', id: s.channels[0].id, body })).data.message.id;
  const [mine, theirs] = [await post(dave, 'mine'), await post(dave, 'spam')];
  assert.equal((await call('DELETE', `/v1/messages/${mine}`, dave)).status, 200);
  assert.equal((await call('DELETE', `/v1/messages/${theirs}`, carol)).status, 200);
  await call('DELETE', `${s.base}/members/${dave.id}`, erin, { reason: 'noise' });
  const events = (await call('GET', `${s.base}/audit`, carol)).data.events;
  assert.deepEqual(events.map((e) => e.action), ['member.kick', 'message.delete', 'emoji.create', 'category.create', 'server.update']);
  assert.deepEqual([events[1].actor_name, events[1].target_id, JSON.parse(events[1].details)], ['CAROL', theirs, { name: 'dave', channel: 'general' }]);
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
