// Servers, channels, groups, direct conversations and messages: what each
// person may read and write, and the records they get back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed } from './helpers.js';

let backend;
let alice; let bob; let carol; let dave;
before(async () => {
  backend = await startBackend();
  [alice, bob, carol, dave] = (await seed(backend, { users: ['alice', 'bob', 'carol', 'dave'].map((handle) => ({ handle, displayName: handle.toUpperCase() })) })).users;
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who.token, json });

test('servers list the viewer role and permissions; channels are for members only', async () => {
  const { spaces: [space] } = await seed(backend, {
    spaces: [{ name: 'Night Owl Club', owner: 'alice', kind: 'gaming', members: ['bob'], channels: [{ name: 'general', category: 'Text' }, { name: 'lobby' }, { name: 'clips', category: 'Text' }] }],
  });
  const bobs = (await call('GET', '/v1/spaces', bob)).data.spaces.find((s) => s.id === space.id);
  assert.equal(bobs.role, 'member');
  assert.equal(bobs.permissions.send, true);
  assert.equal(bobs.permissions.manageChannels, false);
  assert.equal(bobs.can_manage, false);
  const alices = (await call('GET', '/v1/spaces', alice)).data.spaces.find((s) => s.id === space.id);
  assert.equal(alices.role, 'owner');
  assert.equal(alices.can_manage, true);
  assert.ok(Object.values(alices.permissions).every(Boolean));
  assert.equal((await call('GET', '/v1/spaces', carol)).data.spaces.length, 0);

  const channels = (await call('GET', `/v1/spaces/${space.id}/channels`, bob)).data.channels;
  assert.deepEqual(channels.map((c) => [c.name, c.category_name]), [['lobby', ''], ['general', 'Text'], ['clips', 'Text']]);
  assert.ok(channels.every((c) => c.can_send === true && c.topic === ''));
  assert.equal((await call('GET', `/v1/spaces/${space.id}/channels`, carol)).status, 403);
  assert.equal((await call('GET', '/v1/spaces/00000000-0000-0000-0000-000000000000/channels', carol)).status, 404);
});

test('only channel managers create channels; names are normalised', async () => {
  const { spaces: [space] } = await seed(backend, { spaces: [{ name: 'Team', owner: 'alice', members: ['bob', { handle: 'carol', role: 'admin' }] }] });
  assert.equal((await call('POST', `/v1/spaces/${space.id}/channels`, bob, { name: 'sneaky', topic: '' })).status, 403);
  const made = await call('POST', `/v1/spaces/${space.id}/channels`, carol, { name: 'Release Notes 2.0', topic: '' });
  assert.equal(made.status, 200);
  assert.equal(made.data.channel.name, 'release-notes-2-0');
  assert.equal(made.data.channel.topic, '');
  for (const bad of [{ name: '!!!' }, { name: '' }, { name: 'x'.repeat(37) }, { name: 'ok', topic: 'x'.repeat(241) }, { name: 42 }]) {
    assert.equal((await call('POST', `/v1/spaces/${space.id}/channels`, alice, bad)).status, 400, JSON.stringify(bad));
  }
});

test('server invites by handle need invite rights', async () => {
  const { spaces: [space] } = await seed(backend, { spaces: [{ name: 'Invite Lab', owner: 'alice', members: ['bob'] }] });
  assert.equal((await call('POST', `/v1/spaces/${space.id}/invite`, bob, { handle: 'carol' })).status, 403);
  assert.equal((await call('POST', `/v1/spaces/${space.id}/invite`, alice, { handle: '@nobody_at_all' })).status, 404);
  assert.equal((await call('POST', `/v1/spaces/${space.id}/invite`, alice, { handle: '@Carol' })).status, 200);
  assert.equal((await call('POST', `/v1/spaces/${space.id}/invite`, alice, { handle: 'carol' })).status, 409);
  assert.ok((await call('GET', '/v1/spaces', carol)).data.spaces.some((s) => s.id === space.id));
});

test('creating a server from a template is idempotent per creation key and checks the icon', async () => {
  const body = { template: 'gaming', audience: 'skip', name: '  Raid Night ', icon: '', creationKey: 'k-123' };
  const first = await call('POST', '/v1/spaces', dave, body);
  assert.equal(first.status, 200);
  assert.equal(first.data.space.name, 'Raid Night');
  assert.equal(first.data.space.kind, 'gaming');
  const again = await call('POST', '/v1/spaces', dave, body);
  assert.equal(again.data.space.id, first.data.space.id);
  assert.equal((await call('GET', '/v1/spaces', dave)).data.spaces.length, 1);
  assert.ok((await call('GET', `/v1/spaces/${first.data.space.id}/channels`, dave)).data.channels.length > 0);

  const png = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(32)]).toString('base64');
  const withIcon = await call('POST', '/v1/spaces', dave, { name: 'Iconic', icon: `data:image/png;base64,${png}`, creationKey: 'k-2' });
  assert.equal(withIcon.data.space.icon_data, `data:image/png;base64,${png}`);
  for (const icon of ['data:image/svg+xml;base64,PHN2Zz4=', `data:image/gif;base64,${png}`, 'javascript:alert(1)', `data:image/png;base64,${Buffer.alloc(65537, 1).toString('base64')}`]) {
    assert.equal((await call('POST', '/v1/spaces', dave, { name: 'Bad icon', icon, creationKey: `k-${icon.length}` })).status >= 400, true, icon.slice(0, 30));
  }
  assert.equal((await call('POST', '/v1/spaces', dave, { name: 'x', creationKey: 'k-3' })).status, 400);
  assert.equal((await call('POST', '/v1/spaces', dave, { name: 'Fine', template: 'no-such', creationKey: 'k-4' })).status, 400);
});

test('groups: creation by handles, settings and invites by owners, members visible to members only', async () => {
  const made = await call('POST', '/v1/groups', alice, { name: 'Weekend Crew', topic: 'plans', members: ['@Bob', 'bob', 'alice'] });
  assert.equal(made.status, 200);
  const group = made.data.group;
  assert.equal(group.role, 'owner');
  assert.equal(group.is_direct, false);
  for (const bad of [{ name: 'W', members: ['bob'] }, { name: 'Ok group', members: [] }, { name: 'Ok group', members: ['alice'] }, { name: 'Ok group', members: 'bob' }]) {
    assert.equal((await call('POST', '/v1/groups', alice, bad)).status, 400, JSON.stringify(bad));
  }
  assert.equal((await call('POST', '/v1/groups', alice, { name: 'Ok group', members: ['ghost_user'] })).status, 404);

  const bobsView = (await call('GET', '/v1/groups', bob)).data.groups.find((g) => g.id === group.id);
  assert.equal(bobsView.role, 'member');
  const members = (await call('GET', `/v1/groups/${group.id}/members`, bob)).data.members;
  assert.deepEqual(members.map((m) => [m.handle, m.role]), [['alice', 'owner'], ['bob', 'member']]);
  assert.equal((await call('GET', `/v1/groups/${group.id}/members`, carol)).status, 403);

  assert.equal((await call('PATCH', `/v1/groups/${group.id}`, bob, { name: 'Mine now' })).status, 403);
  assert.equal((await call('PATCH', `/v1/groups/${group.id}`, alice, { name: 'Renamed', topic: '' })).status, 200);
  assert.equal((await call('GET', '/v1/groups', bob)).data.groups.find((g) => g.id === group.id).name, 'Renamed');

  assert.equal((await call('POST', `/v1/groups/${group.id}/invite`, bob, { handle: 'carol' })).status, 403);
  assert.equal((await call('POST', `/v1/groups/${group.id}/invite`, alice, { handle: '@carol' })).status, 200);
  assert.equal((await call('POST', `/v1/groups/${group.id}/invite`, alice, { handle: 'carol' })).status, 409);
  assert.equal((await call('GET', `/v1/groups/${group.id}/members`, carol)).status, 200);
});

test('direct conversations name the other person and take no more members', async () => {
  const { groups: [dm] } = await seed(backend, { groups: [{ direct: true, owner: 'alice', members: ['dave'] }] });
  const forAlice = (await call('GET', '/v1/groups', alice)).data.groups.find((g) => g.id === dm.id);
  assert.equal(forAlice.is_direct, true);
  assert.equal(forAlice.name, 'DAVE');
  assert.equal(forAlice.other_user_id, dave.id);
  assert.equal(forAlice.other_handle, 'dave');
  assert.equal((await call('GET', '/v1/groups', dave)).data.groups.find((g) => g.id === dm.id).other_handle, 'alice');
  assert.equal((await call('POST', `/v1/groups/${dm.id}/invite`, alice, { handle: 'carol' })).status, 400);
  assert.equal((await call('PATCH', `/v1/groups/${dm.id}`, alice, { name: 'Ours' })).status, 400);
});

test('messages: members read and send; authors edit; authors and moderators delete', async () => {
  const { groups: [g] } = await seed(backend, { groups: [{ name: 'Msg Lab', owner: 'alice', members: ['bob', 'dave'] }] });
  const room = `/v1/messages?type=group&id=${g.id}`;
  const send = (who, body, extra = {}) => call('POST', '/v1/messages', who, { type: 'group', id: g.id, body, ...extra });

  const hostile = '<img src=x onerror=alert(1)> \'; DROP TABLE messages; --';
  const sent = await send(alice, `  ${hostile}  `);
  assert.equal(sent.status, 200);
  assert.equal((await send(bob, 'x'.repeat(4000))).status, 200);
  for (const [label, res] of [
    ['empty', await send(bob, '   ')],
    ['too long', await send(bob, 'x'.repeat(4001))],
    ['not text', await send(bob, { text: 'hi' })],
    ['bad type', await call('POST', '/v1/messages', bob, { type: 'space', id: g.id, body: 'hi' })],
    ['foreign reply', await send(bob, 'hi', { replyTo: '00000000-0000-0000-0000-000000000000' })],
  ]) assert.equal(res.status, 400, label);
  const reply = await send(bob, 'agreed', { replyTo: sent.data.message.id });
  assert.equal(reply.data.message.reply.body, hostile);

  const forBob = (await call('GET', room, bob)).data.messages;
  assert.equal(forBob.length, 3);
  const [first, , third] = forBob;
  assert.equal(first.body, hostile, 'stored as sent, only trimmed');
  assert.equal(first.sender_id, alice.id);
  assert.ok(Number.isInteger(first.created_at) && Math.abs(first.created_at - Date.now() / 1000) < 60);
  assert.equal(first.edited_at, null);
  assert.deepEqual([first.can_edit, first.can_delete, third.can_edit, third.can_delete], [false, false, true, true]);
  assert.equal(third.reply_to, first.id);
  assert.deepEqual(third.reply, { id: first.id, display_name: 'ALICE', body: hostile });
  assert.deepEqual((await call('GET', room, alice)).data.messages.map((m) => m.can_delete), [true, true, true], 'the group owner moderates');

  assert.equal((await call('PATCH', `/v1/messages/${first.id}`, bob, { body: 'hijacked' })).status, 403);
  assert.equal((await call('PATCH', `/v1/messages/${first.id}`, alice, { body: '' })).status, 400);
  assert.equal((await call('PATCH', `/v1/messages/${first.id}`, alice, { body: 'edited' })).status, 200);
  const edited = (await call('GET', room, bob)).data.messages[0];
  assert.equal(edited.body, 'edited');
  assert.ok(Number.isInteger(edited.edited_at));

  assert.equal((await call('DELETE', `/v1/messages/${first.id}`, dave)).status, 403);
  assert.equal((await call('DELETE', `/v1/messages/${third.id}`, alice)).status, 200);
  assert.equal((await call('DELETE', `/v1/messages/${first.id}`, alice)).status, 200);
  assert.equal((await call('DELETE', `/v1/messages/${first.id}`, alice)).status, 404);
  assert.deepEqual((await call('GET', room, bob)).data.messages.map((m) => m.body.length), [4000]);
});

test('outsiders get 403 for a conversation, 404 for one that does not exist, and nothing through message ids', async () => {
  const { spaces: [space], groups: [g] } = await seed(backend, {
    spaces: [{ name: 'Closed', owner: 'alice', members: ['bob'], memberPermissions: ['view'], channels: [{ name: 'general' }] }],
    groups: [{ name: 'Private', owner: 'alice', members: ['bob'] }],
  });
  const channel = space.channels[0];
  const msg = await call('POST', '/v1/messages', alice, { type: 'channel', id: channel.id, body: 'owners only' });
  assert.equal(msg.status, 200);

  assert.equal((await call('GET', `/v1/messages?type=channel&id=${channel.id}`, carol)).status, 403);
  assert.equal((await call('GET', `/v1/messages?type=group&id=${g.id}`, carol)).status, 403);
  assert.equal((await call('POST', '/v1/messages', carol, { type: 'group', id: g.id, body: 'let me in' })).status, 403);
  assert.equal((await call('PATCH', `/v1/messages/${msg.data.message.id}`, carol, { body: 'x' })).status, 403);
  assert.equal((await call('DELETE', `/v1/messages/${msg.data.message.id}`, carol)).status, 403);
  for (const id of ['00000000-0000-0000-0000-000000000000', "' OR 1=1 --", '']) {
    assert.equal((await call('GET', `/v1/messages?type=group&id=${encodeURIComponent(id)}`, carol)).status, 404, id);
  }

  // Bob may read but not send where members lack the send permission.
  assert.equal((await call('GET', `/v1/spaces/${space.id}/channels`, bob)).data.channels[0].can_send, false);
  assert.equal((await call('GET', `/v1/messages?type=channel&id=${channel.id}`, bob)).status, 200);
  assert.equal((await call('POST', '/v1/messages', bob, { type: 'channel', id: channel.id, body: 'hi' })).status, 403);
});

test('people lookup by exact handle shows only the public fields', async () => {
  const found = await call('GET', '/v1/people?handle=%40Alice', bob);
  assert.deepEqual(Object.keys(found.data.user).sort(), ['about', 'avatar_rev', 'banner_rev', 'display_name', 'handle', 'id']);
  assert.equal(found.data.user.id, alice.id);
  for (const handle of ['nobody_here', '', 'al', '%27%20OR%201%3D1']) {
    assert.deepEqual((await call('GET', `/v1/people?handle=${handle}`, bob)).data, { user: null }, handle);
  }
  assert.equal((await backend.request('/v1/people?handle=alice')).status, 401);
});

test('profile changes are checked and show in the own profile', async () => {
  const ok = await call('PATCH', '/v1/profile', dave, { displayName: ' Dave D ', about: 'hi', status: 'busy' });
  assert.equal(ok.status, 200);
  const { profile } = (await call('GET', '/v1/me', dave)).data;
  assert.deepEqual([profile.display_name, profile.about, profile.status], ['Dave D', 'hi', 'busy']);
  for (const bad of [{ displayName: '' }, { displayName: 'x'.repeat(49) }, { about: 'x'.repeat(301) }, { status: 'sleeping' }]) {
    assert.equal((await call('PATCH', '/v1/profile', dave, bad)).status, 400, JSON.stringify(bad));
  }
});

test('a long history reads back as its newest 1000 messages, oldest first', async () => {
  const { groups: [g] } = await seed(backend, { groups: [{ name: 'Chatty', owner: 'alice', members: ['bob'] }] });
  const messages = Array.from({ length: 1001 }, (_, i) => ({ type: 'group', id: g.id, sender: i % 2 ? 'bob' : 'alice', body: `m${i}`, createdAt: 1700000000 + i }));
  await seed(backend, { messages });
  const read = (await call('GET', `/v1/messages?type=group&id=${g.id}`, bob)).data.messages;
  assert.equal(read.length, 1000);
  assert.equal(read[0].body, 'm1');
  assert.equal(read[999].body, 'm1000');
  assert.equal(read[999].created_at, 1700001000);
});
