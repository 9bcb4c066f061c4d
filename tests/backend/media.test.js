// Profile and group pictures: byte checks, size caps, who may read and write,
// and revisions that change with every upload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed, picture, PICTURE_TYPES } from './helpers.js';

let backend;
let alice; let bob; let carol;
before(async () => {
  backend = await startBackend();
  [alice, bob, carol] = (await seed(backend, { users: [{ handle: 'alice' }, { handle: 'bob' }, { handle: 'carol' }] })).users;
});
after(() => backend.stop());

const upload = (who, path, mime, bytes) => backend.request(path, { method: 'POST', token: who.token, json: { mime, data: bytes.toString('base64') } });
const rev = async (who) => (await backend.request('/v1/me', { token: who.token })).data.profile.avatar_rev;

test('each picture type is stored and served back with its type to other members', async () => {
  for (const mime of PICTURE_TYPES) {
    const bytes = picture(mime);
    assert.equal((await upload(alice, `/v1/media/user/${alice.id}/avatar`, mime, bytes)).status, 200, mime);
    const res = await backend.request(`/v1/media/user/${alice.id}/avatar`, { token: bob.token });
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], mime);
    assert.equal(res.headers['x-content-type-options'], 'nosniff');
    assert.deepEqual(res.raw, bytes);
  }
  assert.equal((await backend.request(`/v1/media/user/${alice.id}/avatar`)).status, 401);
});

test('uploads are refused by content, size and owner', async () => {
  const path = `/v1/media/user/${bob.id}/avatar`;
  const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>');
  const cases = [
    ['svg claimed as png', 'image/png', svg, 400],
    ['svg as svg', 'image/svg+xml', svg, 400],
    ['png claimed as gif', 'image/gif', picture('image/png'), 400],
    ['png claimed as webp', 'image/webp', picture('image/png'), 400],
    ['no type named', undefined, picture('image/webp'), 400],
    ['empty', 'image/png', Buffer.alloc(0), 400],
    ['one byte over the avatar cap', 'image/png', picture('image/png', 262145), 413],
  ];
  for (const [label, mime, bytes, status] of cases) assert.equal((await upload(bob, path, mime, bytes)).status, status, label);
  assert.equal((await backend.request(path, { method: 'POST', token: bob.token, json: { mime: 'image/png', data: 'not base64!' } })).status, 400);
  assert.equal((await upload(bob, path, 'image/png', picture('image/png', 262144))).status, 200, 'exactly the cap');
  assert.equal((await upload(bob, `/v1/media/user/${bob.id}/banner`, 'image/gif', picture('image/gif', 819200))).status, 200);
  assert.equal((await upload(bob, `/v1/media/user/${bob.id}/banner`, 'image/gif', picture('image/gif', 819201))).status, 413);
  assert.equal((await upload(carol, path, 'image/png', picture('image/png'))).status, 403, "another person's picture");
  assert.equal((await upload(bob, `/v1/media/user/${bob.id}/portrait`, 'image/png', picture('image/png'))).status, 404);
});

test('revisions grow across removal, and a removed picture is gone', async () => {
  const path = `/v1/media/user/${carol.id}/avatar`;
  assert.equal(await rev(carol), 0);
  assert.equal((await backend.request(path, { token: alice.token })).status, 404);
  await upload(carol, path, 'image/png', picture('image/png'));
  const first = await rev(carol);
  assert.ok(first);
  assert.equal((await backend.request(path, { method: 'DELETE', token: carol.token })).status, 200);
  assert.equal(await rev(carol), 0);
  assert.equal((await backend.request(path, { token: alice.token })).status, 404);
  await upload(carol, path, 'image/jpeg', picture('image/jpeg'));
  assert.ok((await rev(carol)) > first, 'a new picture never reuses an old revision');
});

test('group pictures: members see them, owners and admins change them', async () => {
  const { groups: [g] } = await seed(backend, { groups: [{ name: 'Pic Crew', owner: 'alice', members: ['bob'] }] });
  const path = `/v1/media/group/${g.id}/avatar`;
  assert.equal((await upload(bob, path, 'image/png', picture('image/png'))).status, 403);
  assert.equal((await upload(alice, path, 'image/png', picture('image/png'))).status, 200);
  assert.equal((await backend.request(path, { token: bob.token })).status, 200);
  assert.equal((await backend.request(path, { token: carol.token })).status, 403);
  assert.equal((await backend.request(`/v1/media/group/${g.id}/banner`, { token: bob.token })).status, 404);
  const listed = (await backend.request('/v1/groups', { token: bob.token })).data.groups.find((x) => x.id === g.id);
  assert.ok(listed.avatar_rev);
});
