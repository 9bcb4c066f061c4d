// Limits every route shares: an oversized body gets its 413 answer (never a
// reset connection), and text fields count a lone surrogate as one character.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, signUp } from './helpers.js';

let backend;
before(async () => { backend = await startBackend(); });
after(() => backend.stop());

test('a 10 MB body is answered with 413 every time, declared or chunked', async () => {
  const { token } = await signUp(backend);
  const big = Buffer.alloc(10 * 1024 * 1024, 'a');
  for (let i = 0; i < 10; i += 1) {
    const headers = { 'content-type': 'application/json', ...(i % 2 ? { 'transfer-encoding': 'chunked' } : {}) };
    const res = await backend.request('/v1/profile', { method: 'PATCH', token, body: big, headers });
    assert.equal(res.status, 413, `try ${i + 1}`);
    assert.equal(res.data.error, 'Request body is too large');
  }
  assert.equal((await backend.request('/v1/me', { token })).status, 200);
});

test('a lone surrogate becomes one U+FFFD and counts as one character', async () => {
  const alice = await signUp(backend, 'surrogates');
  const bob = await signUp(backend);
  const call = (method, p, json) => backend.request(p, { method, token: alice.token, json });
  const group = (await call('POST', '/v1/groups', { name: 'Crew', members: [bob.handle] })).data.group;
  const readProfile = async () => (await call('GET', '/v1/me')).data.profile;
  const readGroup = async () => (await call('GET', '/v1/groups')).data.groups.find((g) => g.id === group.id);
  const fields = [
    ['display name', (v) => call('PATCH', '/v1/profile', { displayName: v }), async () => (await readProfile()).display_name, 48],
    ['about', (v) => call('PATCH', '/v1/profile', { about: v }), async () => (await readProfile()).about, 300],
    ['group name', (v) => call('PATCH', `/v1/groups/${group.id}`, { name: v }), async () => (await readGroup()).name, 60],
    ['group topic', (v) => call('PATCH', `/v1/groups/${group.id}`, { topic: v }), async () => (await readGroup()).topic, 240],
    ['message', async (v) => call('POST', '/v1/messages', { type: 'group', id: group.id, body: v }), null, 4000],
  ];
  for (const [label, write, read, max] of fields) {
    // A high half at the end and a low half in the middle, each alone.
    const value = `${'a'.repeat(max - 3)}\udc00b\ud83d`;
    const res = await write(value);
    assert.equal(res.status, 200, label);
    const expected = `${'a'.repeat(max - 3)}\ufffdb\ufffd`;
    const stored = read ? await read() : res.data.message.body;
    assert.equal(stored, expected, label);
    assert.equal((await write(`${value}x`)).status, 400, `${label}: one over the limit`);
  }
  // A well-formed pair is one character, left as it is.
  assert.equal((await call('PATCH', '/v1/profile', { displayName: 'Ada \ud83d\ude00' })).status, 200);
  assert.equal((await readProfile()).display_name, 'Ada \ud83d\ude00');
});
