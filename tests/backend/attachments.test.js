// Files in conversations: the storage status, raw uploads (sized by what
// arrives, bound to their uploader and conversation, used once), inline
// attachments, the nine accepted types, hostile file names, and serving.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed, picture } from './helpers.js';

const FILE_CAP = 25 * 1024 * 1024;
const INLINE_CAP = 184320;
const DOCX = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const XLSX = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

let backend;
let alice; let bob; let carol;
let group; let otherGroup; let readOnly;
before(async () => {
  backend = await startBackend();
  const made = await seed(backend, {
    users: [{ handle: 'alice' }, { handle: 'bob' }, { handle: 'carol' }],
    groups: [{ name: 'Files', owner: 'alice', members: ['bob'] }, { name: 'Elsewhere', owner: 'alice', members: ['bob'] }],
    spaces: [{ name: 'Readers', owner: 'alice', members: ['bob'], memberPermissions: ['view'], channels: [{ name: 'news' }] }],
  });
  [alice, bob, carol] = made.users;
  [group, otherGroup] = made.groups.map((g) => ({ type: 'group', id: g.id }));
  readOnly = { type: 'channel', id: made.spaces[0].channels[0].id };
});
after(() => backend.stop());

function upload(who, room, bytes, { type = 'application/pdf', filename = 'notes.pdf', size = bytes.length, headers = {} } = {}) {
  const query = new URLSearchParams({ type: room.type, id: room.id, filename, size: String(size) });
  return backend.request(`/v1/uploads?${query}`, { method: 'POST', token: who.token, body: bytes, headers: { 'content-type': type, ...headers } });
}
const send = (who, room, extra) => backend.request('/v1/messages', { method: 'POST', token: who.token, json: { type: room.type, id: room.id, body: '', ...extra } });
const fetchFile = (who, id) => backend.request(`/v1/attachments/${id}`, { token: who.token });

test('uploads are sized by the bytes that arrive, up to the announced cap', async () => {
  assert.deepEqual((await backend.request('/v1/storage/status', { token: bob.token })).data, { enabled: true, fileBytes: FILE_CAP });
  assert.equal((await backend.request('/v1/storage/status')).status, 401);

  const bytes = Buffer.alloc(200000, 'a');
  const made = await upload(alice, group, bytes, { size: 5 });
  assert.equal(made.status, 200);
  assert.equal(made.data.byte_count, 200000, 'the size claim is ignored');
  const sent = await send(alice, group, { uploadId: made.data.id });
  assert.equal(sent.status, 200, 'an empty text goes with a file');
  assert.deepEqual(sent.data.message.attachment, { id: made.data.id, filename: 'notes.pdf', content_type: 'application/pdf', byte_count: 200000 });
  const listed = (await backend.request(`/v1/messages?type=group&id=${group.id}`, { token: bob.token })).data.messages.at(-1);
  assert.deepEqual(listed.attachment, sent.data.message.attachment);

  const served = await fetchFile(bob, made.data.id);
  assert.equal(served.status, 200);
  assert.deepEqual(served.raw, bytes);
  assert.equal(served.headers['content-type'], 'application/pdf');
  assert.equal(served.headers['x-content-type-options'], 'nosniff');

  // Without a declared length the cap still holds, byte for byte.
  const chunked = { 'transfer-encoding': 'chunked' };
  assert.equal((await upload(alice, group, Buffer.alloc(FILE_CAP, 1), { size: 1, headers: chunked })).status, 200, 'exactly the cap');
  assert.equal((await upload(alice, group, Buffer.alloc(FILE_CAP + 1, 1), { size: 1, headers: chunked })).status, 413, 'one byte over');
});

test('an upload is taken once, by its uploader, in its own conversation; files are for members', async () => {
  const made = (await upload(alice, group, Buffer.from('plan'), { type: 'text/plain', filename: 'plan.txt' })).data;
  assert.equal((await fetchFile(bob, made.id)).status, 404, 'an unsent upload is the uploader\'s alone');
  assert.equal((await fetchFile(alice, made.id)).status, 200);
  assert.equal((await send(bob, group, { uploadId: made.id })).status, 400, 'another member');
  assert.equal((await send(alice, otherGroup, { uploadId: made.id })).status, 400, 'another conversation');
  assert.equal((await send(alice, group, { uploadId: 'no-such-upload' })).status, 400);
  const sent = await send(alice, group, { uploadId: made.id, body: 'the plan' });
  assert.equal(sent.status, 200);
  assert.equal((await send(alice, group, { uploadId: made.id })).status, 400, 'used twice');

  assert.equal((await fetchFile(bob, made.id)).status, 200);
  assert.equal((await fetchFile(carol, made.id)).status, 403);
  assert.equal((await fetchFile(bob, '00000000-0000-0000-0000-000000000000')).status, 404);
  assert.equal((await upload(carol, group, Buffer.from('x'))).status, 403, 'an outsider uploads nothing');
  assert.equal((await upload(bob, readOnly, Buffer.from('x'))).status, 403, 'nor does a reader without send');
  assert.equal((await upload(alice, { type: 'space', id: group.id }, Buffer.from('x'))).status, 400);

  await backend.request(`/v1/messages/${sent.data.message.id}`, { method: 'DELETE', token: alice.token });
  assert.equal((await fetchFile(alice, made.id)).status, 404, 'the file goes with its message');
});

test('only the nine types are taken, pictures by their bytes, and each is served with its type', async () => {
  const accepted = [
    ...['image/png', 'image/jpeg', 'image/webp', 'image/gif'].map((type) => [type, picture(type)]),
    ['application/pdf', Buffer.from('%PDF-1.7 ...')], ['text/plain', Buffer.from('hello')], ['application/zip', Buffer.from('PK\u0003\u0004')],
    [DOCX, Buffer.from('PK\u0003\u0004docx')], [XLSX, Buffer.from('PK\u0003\u0004xlsx')],
  ];
  for (const [type, bytes] of accepted) {
    const made = await upload(alice, group, bytes, { type: `${type}; charset=binary` });
    assert.equal(made.status, 200, type);
    assert.equal(made.data.content_type, type);
    await send(alice, group, { uploadId: made.data.id });
    assert.equal((await fetchFile(bob, made.data.id)).headers['content-type'], type);
  }
  const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>');
  const refused = [
    ['svg', 'image/svg+xml', svg, 400],
    ['svg claimed as png', 'image/png', svg, 400],
    ['html', 'text/html', Buffer.from('<script>alert(1)</script>'), 400],
    ['xhtml', 'application/xhtml+xml', Buffer.from('<html/>'), 400],
    ['octet stream', 'application/octet-stream', Buffer.from('x'), 400],
    ['gif claimed as png', 'image/png', picture('image/gif'), 400],
    ['empty', 'text/plain', Buffer.alloc(0), 400],
    ['no type', '', Buffer.from('x'), 400],
  ];
  for (const [label, type, bytes, status] of refused) {
    assert.equal((await upload(alice, group, bytes, { type })).status, status, `upload: ${label}`);
    assert.equal((await send(alice, group, { attachment: { filename: 'f', mime: type, data: bytes.toString('base64') } })).status, status, `inline: ${label}`);
  }
});

test('hostile file names are kept as plain names and travel safely in the header', async () => {
  const cases = [
    ['../../etc/passwd', 'passwd'],
    ['C:\\Users\\me\\notes.txt', 'notes.txt'],
    ['a\u0000b\r\nc.txt', 'abc.txt'],
    ['invoice\u202etxt.exe', 'invoicetxt.exe'],
    ['x.txt&type=channel&id=other', 'x.txt&type=channel&id=other'],
    ['<img src=x onerror=alert(1)>.txt', '<img src=x onerror=alert(1)>.txt'],
    ["naïve 日本 'quoted' (1).txt", "naïve 日本 'quoted' (1).txt"],
    [`${'x'.repeat(300)}.txt`, 'x'.repeat(200)],
  ];
  for (const [given, stored] of cases) {
    const made = await upload(alice, group, Buffer.from('text'), { type: 'text/plain', filename: given });
    assert.equal(made.status, 200, given);
    assert.equal(made.data.filename, stored);
    const disposition = (await fetchFile(alice, made.data.id)).headers['content-disposition'];
    const m = /^attachment; filename\*=UTF-8''([A-Za-z0-9%._~!-]+)$/.exec(disposition);
    assert.ok(m, disposition);
    assert.equal(decodeURIComponent(m[1]), stored);
  }
  for (const filename of ['', '..', '   ', 'dir/']) {
    assert.equal((await upload(alice, group, Buffer.from('x'), { type: 'text/plain', filename })).status, 400, JSON.stringify(filename));
  }
});

test('inline attachments of up to 180 KiB travel with the message', async () => {
  const inline = (bytes, extra = {}) => ({ attachment: { filename: 'photo.png', mime: 'image/png', data: bytes.toString('base64') }, ...extra });
  const atCap = await send(bob, group, inline(picture('image/png', INLINE_CAP)));
  assert.equal(atCap.status, 200);
  assert.deepEqual({ ...atCap.data.message.attachment, id: undefined }, { id: undefined, filename: 'photo.png', content_type: 'image/png', byte_count: INLINE_CAP });
  assert.deepEqual((await fetchFile(alice, atCap.data.message.attachment.id)).raw, picture('image/png', INLINE_CAP));

  const pending = (await upload(bob, group, Buffer.from('x'), { type: 'text/plain' })).data.id;
  for (const [label, body, status] of [
    ['one byte over', inline(picture('image/png', INLINE_CAP + 1)), 413],
    ['not Base64', { attachment: { filename: 'a.png', mime: 'image/png', data: 'not base64!' } }, 400],
    ['not an object', { attachment: 'photo.png' }, 400],
    ['both inline and upload', inline(picture('image/png'), { uploadId: pending }), 400],
    ['no text and no file', {}, 400],
  ]) assert.equal((await send(bob, group, body)).status, status, label);
});
