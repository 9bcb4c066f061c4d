// Appearance records: the batched query, reading one's own or a member's by
// handle, and saving, which takes a whole valid record or nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startBackend, seed } from './helpers.js';
import { openStore } from '../../local-backend/store.js';

let backend;
let alice; let bob;
before(async () => {
  backend = await startBackend();
  [alice, bob] = (await seed(backend, { users: [{ handle: 'alice', email: 'alice@example.com', password: 'correct horse battery' }, { handle: 'bob' }] })).users;
});
after(() => backend.stop());

const STYLE = {
  bannerColor: '#AABBCC',
  themeColor: '#102030',
  nameStyle: 'gradient',
  frame: 'orbit',
  effect: 'glow',
  nameplate: 'ember',
  widgets: ['interests', 'favoriteGame'],
  widgetText: { interests: 'Night walks' },
  wishlist: ['A kite'],
};

const save = (who, body) => backend.request('/v1/profile-style', { method: 'PATCH', token: who.token, json: body });
const query = (who, ids) => backend.request('/v1/profile-styles/query', { method: 'POST', token: who.token, json: { ids } });

test('a saved record is read back by its owner, by handle and through the query; before a save it is null', async () => {
  assert.deepEqual((await backend.request('/v1/profile-style', { token: bob.token })).data, { style: null });
  const saved = await save(bob, { ...STYLE, extra: 'dropped' });
  assert.equal(saved.status, 200);
  assert.deepEqual(saved.data, { style: STYLE });
  assert.deepEqual((await backend.request('/v1/profile-style', { token: bob.token })).data, { style: STYLE });
  assert.deepEqual((await backend.request('/v1/profile-style?handle=%40Bob', { token: alice.token })).data, { style: STYLE });
  assert.deepEqual((await backend.request('/v1/profile-style?handle=alice', { token: bob.token })).data, { style: null });
  const unknown = await backend.request('/v1/profile-style?handle=nobody', { token: alice.token });
  assert.equal(unknown.status, 404);
  assert.equal(typeof unknown.data.error, 'string');

  const stranger = '00000000-0000-4000-8000-000000000000';
  const answer = await query(alice, [bob.id, alice.id, stranger, bob.id]);
  assert.equal(answer.status, 200);
  // Only saved records are listed; every known person has a public profile, and nothing private.
  assert.deepEqual(answer.data.styles, { [bob.id]: STYLE });
  assert.deepEqual(Object.keys(answer.data.profiles).sort(), [alice.id, bob.id].sort());
  assert.deepEqual(Object.keys(answer.data.profiles[alice.id]).sort(), ['about', 'avatar_rev', 'banner_rev', 'display_name', 'handle', 'id']);
  assert.equal(answer.data.profiles[bob.id].handle, 'bob');
});

test('the query takes 1 to 50 user ids and nothing else', async () => {
  const ids = (n) => Array.from({ length: n }, (_, i) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`);
  assert.equal((await query(alice, ids(50))).status, 200);
  const refused = [[], ids(51), [bob.id.toUpperCase()], [bob.id.slice(1)], ['x'.repeat(36)], [42], 'not a list', null];
  for (const value of refused) {
    const answer = await query(alice, value);
    assert.equal(answer.status, 400, JSON.stringify(value));
    assert.equal(typeof answer.data.error, 'string');
  }
  assert.equal((await backend.request('/v1/profile-styles/query', { method: 'POST', json: { ids: [bob.id] } })).status, 401);
  assert.equal((await backend.request('/v1/profile-style', { token: 'x'.repeat(40) })).status, 401);
});

test('a save with any field missing, malformed or over its cap is refused and changes nothing', async () => {
  assert.equal((await save(alice, STYLE)).status, 200);
  const long = (n) => 'x'.repeat(n);
  const keys = (n) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`w${i}`, 'text']));
  const accepted = [
    { widgets: Array(6).fill(long(32)) },
    { widgetText: keys(16) },
    { widgetText: { about: long(140) } },
    { widgetText: { [long(32)]: 'text' } },
    { wishlist: Array(8).fill(long(64)) },
    { widgets: [], wishlist: [], widgetText: {} },
  ];
  for (const change of accepted) assert.equal((await save(alice, { ...STYLE, ...change })).status, 200, JSON.stringify(change));

  const refused = [
    { bannerColor: '#abc' },
    { themeColor: 'teal' },
    { themeColor: 0x102030 },
    { nameStyle: 'fancy' },
    { frame: undefined },
    { effect: 'sparkle' },
    { nameplate: 'gold' },
    { widgets: Array(7).fill('a') },
    { widgets: [long(33)] },
    { widgets: [1] },
    { widgets: 'interests' },
    { widgetText: keys(17) },
    { widgetText: { about: long(141) } },
    { widgetText: { about: 5 } },
    { widgetText: { [long(33)]: 'text' } },
    { widgetText: { [long(60000)]: '' } },
    { widgets: [null] },
    { wishlist: [null] },
    { widgetText: ['about'] },
    { widgetText: null },
    { wishlist: Array(9).fill('a') },
    { wishlist: [long(65)] },
    { wishlist: [{ item: 'kite' }] },
  ];
  for (const change of refused) {
    const answer = await save(alice, { ...STYLE, ...change });
    assert.equal(answer.status, 400, JSON.stringify(change));
    assert.equal(typeof answer.data.error, 'string');
  }
  for (const body of [[STYLE], 'style']) assert.equal((await save(alice, body)).status, 400);
  // The last accepted save stands.
  const stored = (await backend.request('/v1/profile-style', { token: alice.token })).data.style;
  assert.deepEqual(stored, { ...STYLE, widgets: [], wishlist: [], widgetText: {} });
});

test('board texts follow the text rule: each lone surrogate is stored and sent as U+FFFD', async () => {
  const board = { widgets: ['games\uD800'], widgetText: { 'k\uDC00': `${'x'.repeat(139)}\uD83D` }, wishlist: ['\uDE00kite'] };
  const clean = { widgets: ['games\uFFFD'], widgetText: { 'k\uFFFD': `${'x'.repeat(139)}\uFFFD` }, wishlist: ['\uFFFDkite'] };
  const saved = await save(bob, { ...STYLE, ...board });
  assert.equal(saved.status, 200);
  assert.deepEqual(saved.data.style, { ...STYLE, ...clean });
  assert.deepEqual((await query(alice, [bob.id])).data.styles[bob.id], { ...STYLE, ...clean });
});

test('a store kept from before widget keys were capped drops the over-long keys on open and keeps the rest', () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-styles-'));
  try {
    let store = openStore({ dataDir });
    const ids = ['00000000-0000-4000-8000-00000000000a', '00000000-0000-4000-8000-00000000000b'];
    for (const [i, id] of ids.entries()) store.run("INSERT INTO users (id, handle, display_name, webauthn_user_id, created_at) VALUES (?, ?, 'x', 'w', 0)", id, `user_${i}`);
    const old = { ...STYLE, widgetText: { interests: 'Night walks', ['k'.repeat(60000)]: 'sent to every viewer', ['k'.repeat(33)]: 'one over', ['k'.repeat(32)]: 'at the cap' } };
    const within = { ...STYLE, widgetText: { interests: 'Night walks', ['k'.repeat(32)]: 'at the cap' } };
    const insert = 'INSERT INTO profile_styles (user_id, style, updated_at) VALUES (?, ?, 7)';
    store.run(insert, ids[0], JSON.stringify(old));
    store.run(insert, ids[1], JSON.stringify(STYLE));
    store.close();
    store = openStore({ dataDir });
    const rows = store.all('SELECT user_id, style, updated_at FROM profile_styles ORDER BY user_id');
    assert.deepEqual(rows.map((r) => [r.user_id, JSON.parse(r.style), r.updated_at]), [[ids[0], within, 7], [ids[1], STYLE, 7]]);
    store.close();
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
