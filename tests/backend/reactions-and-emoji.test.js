// Reactions that toggle per person, and a server's custom emoji: who may add
// and remove them, the name, type, size and count rules, and custom emoji as
// reactions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed, picture } from './helpers.js';

let backend;
let alice; let bob; let carol; let dave;
let space; let channel; let group;
before(async () => {
  backend = await startBackend();
  const made = await seed(backend, {
    users: ['alice', 'bob', 'carol', 'dave'].map((handle) => ({ handle })),
    spaces: [{ name: 'Emoji Club', owner: 'alice', members: ['bob', { handle: 'carol', role: 'admin' }], channels: [{ name: 'general' }] }],
    groups: [{ name: 'Pals', owner: 'alice', members: ['bob'] }],
  });
  [alice, bob, carol, dave] = made.users;
  space = made.spaces[0];
  channel = { type: 'channel', id: space.channels[0].id };
  group = { type: 'group', id: made.groups[0].id };
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who.token, json });
const post = async (who, room, body = 'react to me') => (await call('POST', '/v1/messages', who, { type: room.type, id: room.id, body })).data.message;
const react = (who, message, emoji) => call('POST', `/v1/messages/${message.id}/reactions`, who, { emoji });
const reactionsOf = async (who, room, message) =>
  (await call('GET', `/v1/messages?type=${room.type}&id=${room.id}`, who)).data.messages.find((m) => m.id === message.id).reactions;
const addEmoji = (who, name, bytes = picture('image/png'), mime = 'image/png', spaceId = space.id) =>
  call('POST', '/v1/custom-emojis', who, { space: spaceId, name, mime, data: bytes.toString('base64') });
const listEmoji = async (who) => (await call('GET', `/v1/custom-emojis?space=${space.id}`, who)).data.emoji;

test('reactions toggle per person and list by first use, with counts and the viewer\'s own', async () => {
  const message = await post(alice, group);
  assert.deepEqual(await reactionsOf(bob, group, message), []);
  for (const [who, emoji] of [[alice, '👍'], [bob, '🎉'], [bob, '👍'], [alice, '\u2764\ufe0f']]) assert.equal((await react(who, message, emoji)).status, 200);
  assert.deepEqual(await reactionsOf(alice, group, message), [
    { emoji: '👍', count: 2, mine: true }, { emoji: '🎉', count: 1, mine: false }, { emoji: '\u2764\ufe0f', count: 1, mine: true },
  ]);
  assert.deepEqual((await react(alice, message, '👍')).data, { ok: true, mine: false }, 'a second time takes it back');
  // The order follows the earliest reaction still standing.
  assert.deepEqual(await reactionsOf(bob, group, message), [
    { emoji: '🎉', count: 1, mine: true }, { emoji: '👍', count: 1, mine: true }, { emoji: '\u2764\ufe0f', count: 1, mine: false },
  ]);
  assert.deepEqual((await call('POST', '/v1/messages', alice, { type: 'group', id: group.id, body: 'after' })).data.message.reactions, []);

  for (const emoji of ['', 'lol', '<b>hi</b>', '\u2764', ':party_time:', 42, null]) {
    assert.equal((await react(bob, message, emoji)).status, 400, JSON.stringify(emoji));
  }
  assert.equal((await react(dave, message, '👍')).status, 403, 'outsider');
  assert.equal((await react(bob, { id: '00000000-0000-0000-0000-000000000000' }, '👍')).status, 404);

  const { spaces: [quiet] } = await seed(backend, { spaces: [{ name: 'Quiet', owner: 'alice', members: ['bob'], memberPermissions: ['view'], channels: [{ name: 'read-only' }] }] });
  const notice = await post(alice, { type: 'channel', id: quiet.channels[0].id });
  assert.equal((await react(bob, notice, '👍')).status, 403, 'a reader without send');
});

test('custom emoji: the owner and administrators change them, members list and fetch them', async () => {
  const added = await addEmoji(carol, 'party_parrot', picture('image/gif', 500), 'image/gif');
  assert.equal(added.status, 200, 'an administrator adds');
  assert.equal((await addEmoji(bob, 'mine')).status, 403, 'a plain member does not');
  assert.equal((await addEmoji(dave, 'mine')).status, 403, 'nor does an outsider');

  const listed = await listEmoji(bob);
  assert.deepEqual(listed, [{ id: added.data.emoji.id, name: 'party_parrot', bytes: 500 }]);
  const served = await call('GET', `/v1/custom-emojis/${listed[0].id}`, bob);
  assert.equal(served.headers['content-type'], 'image/gif');
  assert.deepEqual(served.raw, picture('image/gif', 500));
  assert.equal((await call('GET', `/v1/custom-emojis/${listed[0].id}`, dave)).status, 403);
  assert.equal((await call('GET', `/v1/custom-emojis?space=${space.id}`, dave)).status, 403);

  assert.equal((await call('DELETE', `/v1/custom-emojis/${listed[0].id}`, bob)).status, 403);
  assert.equal((await call('DELETE', `/v1/custom-emojis/${listed[0].id}`, alice)).status, 200);
  assert.deepEqual(await listEmoji(bob), []);
  assert.equal((await call('GET', `/v1/custom-emojis/${listed[0].id}`, bob)).status, 404);
});

test('custom emoji names, pictures, sizes and the limit of 24 are checked', async () => {
  const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>');
  for (const [label, name, bytes, mime, status] of [
    ['one character', 'a', undefined, undefined, 400],
    ['33 characters', 'x'.repeat(33), undefined, undefined, 400],
    ['upper case', 'Party', undefined, undefined, 400],
    ['a dash', 'high-five', undefined, undefined, 400],
    ['colons', ':ok:', undefined, undefined, 400],
    ['svg', 'vector', svg, 'image/svg+xml', 400],
    ['svg claimed as png', 'vector', svg, 'image/png', 400],
    ['one byte over', 'big', picture('image/png', 32769), 'image/png', 413],
  ]) assert.equal((await addEmoji(alice, name, bytes, mime)).status, status, label);
  assert.equal((await addEmoji(alice, 'ok')).status, 200, 'two characters');
  assert.equal((await addEmoji(alice, 'ok')).status, 409, 'a name twice');
  assert.equal((await addEmoji(alice, 'x'.repeat(32), picture('image/png', 32768))).status, 200, 'longest name, largest file');
  for (let i = 3; i <= 24; i += 1) assert.equal((await addEmoji(alice, `e${i}`)).status, 200);
  assert.equal((await addEmoji(alice, 'e25')).status, 400, 'a 25th');
  assert.equal((await listEmoji(alice)).length, 24);
  for (const e of await listEmoji(alice)) await call('DELETE', `/v1/custom-emojis/${e.id}`, alice);
});

test('a custom emoji reacts only where its server applies, and can always be taken back', async () => {
  await addEmoji(alice, 'wave');
  const inChannel = await post(bob, channel);
  assert.equal((await react(bob, inChannel, ':wave:')).status, 200);
  assert.deepEqual(await reactionsOf(alice, channel, inChannel), [{ emoji: ':wave:', count: 1, mine: false }]);
  assert.equal((await react(bob, inChannel, ':nope:')).status, 400, 'unknown in this server');
  assert.equal((await react(bob, await post(bob, group), ':wave:')).status, 400, 'not in a group conversation');
  const { spaces: [elsewhere] } = await seed(backend, { spaces: [{ name: 'Other Club', owner: 'alice', channels: [{ name: 'general' }] }] });
  assert.equal((await react(alice, await post(alice, { type: 'channel', id: elsewhere.channels[0].id }), ':wave:')).status, 400, 'another server');

  const [wave] = await listEmoji(alice);
  await call('DELETE', `/v1/custom-emojis/${wave.id}`, alice);
  assert.equal((await react(bob, inChannel, ':wave:')).status, 200, 'taking it back after the emoji is gone');
  assert.deepEqual(await reactionsOf(bob, channel, inChannel), []);
});
