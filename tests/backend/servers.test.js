// Server management: settings and icon, the settings snapshot, categories,
// channels and voice rooms with their order and deletes, invite links and
// joining, and the member list. Refusals are 403; only a missing session is 401.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed, picture } from './helpers.js';
import { follow } from './live-client.js';

let backend;
let alice; let bob; let carol; let dave;
before(async () => {
  backend = await startBackend();
  [alice, bob, carol, dave] = (await seed(backend, { users: ['alice', 'bob', 'carol', 'dave'].map((handle) => ({ handle, displayName: handle.toUpperCase() })) })).users;
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who?.token, json });
const dataUrl = (mime, size) => `data:${mime};base64,${picture(mime, size).toString('base64')}`;

async function server(extra = {}) {
  const { spaces: [space] } = await seed(backend, {
    spaces: [{ name: 'Layout Lab', owner: 'alice', members: ['bob', { handle: 'carol', role: 'admin' }], channels: [{ name: 'general', category: 'Text' }], ...extra }],
  });
  return space;
}

test('refusals: a member without the right gets 403, no session 401, a stranger 403', async () => {
  const space = await server();
  const base = `/v1/spaces/${space.id}`;
  const writes = [
    ['PATCH', base, { name: 'Taken' }],
    ['POST', `${base}/categories`, { name: 'X' }],
    ['POST', `${base}/voice-rooms`, { name: 'Room' }],
    ['PATCH', `${base}/order`, { kind: 'categories', ids: [] }],
    ['GET', `${base}/invites`],
    ['POST', `${base}/invites`, { hours: 24 }],
    ['PATCH', `${base}/channels/${space.channels[0].id}`, { name: 'renamed' }],
    ['DELETE', `${base}/channels/${space.channels[0].id}`, { confirm: 'general' }],
  ];
  for (const [method, p, body] of writes) {
    assert.equal((await call(method, p, bob, body)).status, 403, `${method} ${p} as a member`);
    assert.equal((await call(method, p, dave, body)).status, 403, `${method} ${p} as a stranger`);
    assert.equal((await call(method, p, null, body)).status, 401, `${method} ${p} without a session`);
  }
  // Reading the snapshot and the member list is every member's.
  assert.equal((await call('GET', `${base}/admin`, bob)).status, 200);
  assert.equal((await call('GET', `${base}/members`, bob)).status, 200);
  assert.equal((await call('GET', `${base}/admin`, dave)).status, 403);
});

test('settings: an absent icon stays, "" removes it, only real pictures up to 64 KiB are taken', async () => {
  const space = await server();
  const p = `/v1/spaces/${space.id}`;
  const gif = dataUrl('image/gif', 65536);
  // A 64 KiB icon as a data address is far above the default body limit.
  const set = await call('PATCH', p, alice, { icon: gif });
  assert.equal(set.status, 200);
  assert.equal(set.data.space.icon_data, gif);

  const renamed = await call('PATCH', p, carol, { name: 'New Name', description: 'About', defaultNotifications: 'mentions' });
  assert.equal(renamed.status, 200);
  assert.deepEqual([renamed.data.space.name, renamed.data.space.description, renamed.data.space.default_notifications, renamed.data.space.icon_data],
    ['New Name', 'About', 'mentions', gif]);

  const svg = `data:image/svg+xml;base64,${Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>').toString('base64')}`;
  for (const icon of [svg, dataUrl('image/gif', 65537), 'https://example.com/icon.png', `data:image/png;base64,${picture('image/jpeg').toString('base64')}`]) {
    assert.ok([400, 413].includes((await call('PATCH', p, alice, { icon })).status), icon.slice(0, 40));
  }
  assert.equal((await call('GET', `${p}/admin`, alice)).data.server.icon_data, gif);

  assert.equal((await call('PATCH', p, alice, { icon: '' })).data.space.icon_data, '');
  for (const bad of [{ name: 'x' }, { name: 'x'.repeat(61) }, { description: 'x'.repeat(301) }, { defaultNotifications: 'none' }]) {
    assert.equal((await call('PATCH', p, alice, bad)).status, 400, JSON.stringify(bad));
  }
});

test('snapshot: full shape with the actor standing and every permission key', async () => {
  const space = await server();
  const snap = (await call('GET', `/v1/spaces/${space.id}/admin`, bob)).data;
  assert.deepEqual(Object.keys(snap).sort(), ['actor', 'categories', 'channels', 'members', 'permissionKeys', 'roles', 'server', 'voice']);
  assert.deepEqual(snap.actor, {
    permissions: { ...Object.fromEntries(Object.keys(snap.permissionKeys).map((k) => [k, ['view', 'send', 'connect'].includes(k)])) },
    rank: 0, bits: 7, owner: false, role: 'member',
  });
  assert.equal(Object.keys(snap.permissionKeys).length, 11);
  assert.deepEqual(snap.roles, []);
  assert.ok(snap.members.every((m) => Array.isArray(m.role_ids)));
  const owner = (await call('GET', `/v1/spaces/${space.id}/admin`, alice)).data.actor;
  const admin = (await call('GET', `/v1/spaces/${space.id}/admin`, carol)).data.actor;
  assert.deepEqual([owner.rank, owner.owner, admin.rank, admin.owner], [1000000, true, 100000, false]);
  assert.equal(snap.channels[0].category_id, snap.categories[0].id);
});

test('order: only a full permutation is taken, and the sidebar list follows it', async () => {
  const space = await server({ channels: [{ name: 'a', category: 'One' }, { name: 'b', category: 'Two' }, { name: 'c', category: 'One' }] });
  const base = `/v1/spaces/${space.id}`;
  const snap = (await call('GET', `${base}/admin`, alice)).data;
  const ids = snap.channels.map((c) => c.id);
  const other = (await server()).channels[0].id;
  for (const bad of [ids.slice(1), [...ids, ids[0]], [ids[0], ids[0], ids[2]], [ids[0], ids[1], other], 'abc', [1, 2, 3]]) {
    assert.equal((await call('PATCH', `${base}/order`, alice, { kind: 'channels', ids: bad })).status, 400, JSON.stringify(bad));
  }
  assert.equal((await call('PATCH', `${base}/order`, alice, { kind: 'rooms', ids })).status, 400);

  assert.equal((await call('PATCH', `${base}/order`, alice, { kind: 'channels', ids: [ids[2], ids[1], ids[0]] })).status, 200);
  const catIds = snap.categories.map((c) => c.id);
  assert.equal((await call('PATCH', `${base}/order`, carol, { kind: 'categories', ids: [catIds[1], catIds[0]] })).status, 200);
  const listed = (await call('GET', `${base}/channels`, bob)).data.channels.map((c) => `${c.category_name}/${c.name}`);
  assert.deepEqual(listed, ['Two/b', 'One/c', 'One/a']);
});

test('categories, channels and voice rooms: create, edit, and delete only with the exact name', async () => {
  const space = await server();
  const base = `/v1/spaces/${space.id}`;
  const cat = (await call('POST', `${base}/categories`, carol, { name: 'Voice Stuff' })).data.category.id;
  assert.equal((await call('POST', `${base}/voice-rooms`, alice, { name: 'Lounge Room', categoryId: cat })).status, 200);
  assert.equal((await call('POST', `${base}/voice-rooms`, alice, { name: 'x'.repeat(49) })).status, 400);
  assert.equal((await call('POST', `${base}/voice-rooms`, alice, { name: 'Elsewhere', categoryId: 'nope' })).status, 404);
  const general = space.channels[0].id;
  assert.equal((await call('PATCH', `${base}/channels/${general}`, alice, { name: 'Main Hall', categoryId: cat, topic: 'Hi' })).status, 200);

  for (const confirm of ['voice stuff', 'Voice Stuff ', undefined]) {
    assert.equal((await call('DELETE', `${base}/categories/${cat}`, alice, { confirm })).status, 400);
  }
  assert.equal((await call('DELETE', `${base}/categories/${cat}`, alice, { confirm: 'Voice Stuff' })).status, 200);
  const snap = (await call('GET', `${base}/admin`, alice)).data;
  assert.deepEqual(snap.channels.find((c) => c.id === general), { id: general, name: 'main-hall', topic: 'Hi', category_id: '' });
  assert.equal(snap.voice.find((v) => v.name === 'Lounge Room').category_id, '');
  const room = snap.voice.find((v) => v.name === 'Lounge Room').id;
  assert.equal((await call('DELETE', `${base}/voice-rooms/${room}`, alice, { confirm: 'lounge room' })).status, 400);
  assert.equal((await call('DELETE', `${base}/voice-rooms/${room}`, alice, { confirm: 'Lounge Room' })).status, 200);
  // Another server's entries are not reachable through this one.
  const other = await server();
  assert.equal((await call('PATCH', `${base}/channels/${other.channels[0].id}`, alice, { name: 'stolen' })).status, 404);
});

test('deleting a channel removes its messages, reactions and uploads, and revokes its sockets', async () => {
  const space = await server({ channels: [{ name: 'doomed' }, { name: 'kept' }] });
  const [doomed, kept] = space.channels.map((c) => c.id);
  const base = `/v1/spaces/${space.id}`;
  const png = picture('image/png', 100).toString('base64');
  const sent = await call('POST', '/v1/messages', bob, { type: 'channel', id: doomed, body: 'bye', attachment: { filename: 'a.png', mime: 'image/png', data: png } });
  assert.equal(sent.status, 200);
  await call('POST', `/v1/messages/${sent.data.message.id}/reactions`, alice, { emoji: '👍' });
  const upload = await backend.request(`/v1/uploads?type=channel&id=${doomed}&filename=b.png`, {
    method: 'POST', token: bob.token, body: picture('image/png', 100), headers: { 'Content-Type': 'image/png' },
  });
  assert.equal(upload.status, 200);
  await call('POST', '/v1/messages', bob, { type: 'channel', id: kept, body: 'stay' });
  const socket = await follow(backend, bob, { kind: 'channel', id: doomed });

  assert.equal((await call('DELETE', `${base}/channels/${doomed}`, alice, { confirm: 'doomed' })).status, 200);
  assert.deepEqual(await socket.next(), { type: 'access-revoked' });
  assert.equal((await call('GET', `/v1/attachments/${sent.data.message.attachment.id}`, bob)).status, 404);
  assert.equal((await call('GET', `/v1/attachments/${upload.data.id}`, bob)).status, 404);
  assert.equal((await call('GET', `/v1/messages?type=channel&id=${doomed}`, bob)).status, 404);
  assert.deepEqual((await call('GET', `/v1/messages?type=channel&id=${kept}`, bob)).data.messages.map((m) => m.body), ['stay']);
});

test('invites: 48 hex characters, expiry by hours, revoke, and joining by code', async () => {
  const { spaces: [space] } = await seed(backend, { spaces: [{ name: 'Invite Hall', owner: 'alice', members: ['bob'], memberPermissions: ['view', 'send', 'manageInvites'] }] });
  const base = `/v1/spaces/${space.id}`;
  for (const hours of [0, 2, '24', 24.5, null]) assert.equal((await call('POST', `${base}/invites`, bob, { hours })).status, 400, String(hours));
  const before = Math.floor(Date.now() / 1000);
  const made = (await call('POST', `${base}/invites`, bob, { hours: 168 })).data.invite;
  assert.match(made.code, /^[0-9a-f]{48}$/);
  assert.ok(Math.abs(made.expires_at - (before + 168 * 3600)) <= 2);
  const short = (await call('POST', `${base}/invites`, alice, { hours: 1 })).data.invite;

  const joined = await call('POST', `/v1/server-invites/${made.code}/join`, carol, {});
  assert.equal(joined.data.space.id, space.id);
  assert.equal(joined.data.space.role, 'member');
  // Joining again answers with the server; nothing changes.
  assert.equal((await call('POST', `/v1/server-invites/${made.code}/join`, carol, {})).data.space.id, space.id);
  assert.equal((await call('POST', `/v1/server-invites/${made.code}/join`, alice, {})).data.space.role, 'owner');

  assert.equal((await call('DELETE', `${base}/invites/${made.code}`, bob)).status, 200);
  assert.equal((await call('DELETE', `${base}/invites/${'0'.repeat(48)}`, bob)).status, 404);
  const revoked = await call('POST', `/v1/server-invites/${made.code}/join`, dave, {});
  assert.deepEqual([revoked.status, revoked.data.error], [410, 'This invite was revoked']);

  await backend.request('/__test/clock', { method: 'POST', json: { offsetSeconds: 3600 } });
  try {
    const expired = await call('POST', `/v1/server-invites/${short.code}/join`, dave, {});
    assert.deepEqual([expired.status, expired.data.error], [410, 'This invite has expired']);
  } finally {
    await backend.request('/__test/clock', { method: 'POST', json: { offsetSeconds: 0 } });
  }
  assert.equal((await call('POST', `/v1/server-invites/${short.code.toUpperCase()}/join`, dave, {})).status, 400);
  assert.equal((await call('POST', `/v1/server-invites/${'a'.repeat(48)}/join`, dave, {})).status, 404);
  assert.equal((await call('GET', '/v1/spaces', dave)).data.spaces.length, 0);

  const list = (await call('GET', `${base}/invites`, alice)).data.invites;
  assert.deepEqual(list.map((i) => [i.code, i.revoked]), [[short.code, false], [made.code, true]]);
});

test('member list: staff first, count, the cap flag and empty role names', async () => {
  const space = await server();
  const answer = (await call('GET', `/v1/spaces/${space.id}/members`, bob)).data;
  assert.deepEqual(answer.members.map((m) => [m.handle, m.role]), [['alice', 'owner'], ['carol', 'admin'], ['bob', 'member']]);
  assert.deepEqual([answer.count, answer.truncated], [3, false]);
  assert.ok(answer.members.every((m) => m.role_names === '' && m.avatar_rev === 0));
});
