// Synced preferences, blocks, reports, support, the account data export, the
// deletion request and the operators' review inbox.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed } from './helpers.js';
import { follow } from './live-client.js';

const PASSWORD = 'correct horse battery';
const LIMIT = { timeout: 20_000 };

let backend;
let alice; let bob; let carol; let olga;
before(async () => {
  backend = await startBackend();
  [alice, bob, carol, olga] = (await seed(backend, {
    users: [
      { handle: 'alice', displayName: 'Alice', email: 'alice@example.com', password: PASSWORD },
      { handle: 'bob', displayName: 'Bob' },
      { handle: 'carol', displayName: 'Carol' },
      { handle: 'olga', displayName: 'Olga', operator: true },
    ],
  })).users;
});
after(() => backend.stop());

const call = (method, p, who, json) => backend.request(p, { method, token: who.token, json });
async function proof(who = alice) {
  const res = await call('POST', '/v1/security/reauth/password', who, { password: PASSWORD });
  assert.equal(res.status, 200);
  return res.data.reauthToken;
}

test('preferences: defaults until the first change, whole record back, bad values refused whole', async () => {
  const first = await call('GET', '/v1/preferences', carol);
  assert.equal(first.data.saved, false);
  assert.equal(first.data.preferences.theme, 'light');
  assert.equal(first.data.preferences.timezone, 'local');

  const saved = await call('PATCH', '/v1/preferences', carol, { theme: 'dark', fontScale: 120, timezone: 'Europe/London', surprise: 'ignored' });
  assert.equal(saved.status, 200);
  assert.equal(saved.data.preferences.theme, 'dark');
  assert.equal(saved.data.preferences.fontScale, 120);
  assert.equal(saved.data.preferences.messageSounds, true, 'untouched fields keep their defaults');
  assert.equal('surprise' in saved.data.preferences, false);
  assert.deepEqual((await call('GET', '/v1/preferences', carol)).data, { saved: true, preferences: saved.data.preferences });

  for (const bad of [
    { fontScale: 105 }, { fontScale: '100' }, { theme: 'blue' }, { clock24: 'yes' },
    { timezone: 'Mars/Olympus' }, { timezone: '' }, { timezone: 42 }, { theme: 'light', timezone: 'Nowhere/Else' },
  ]) {
    assert.equal((await call('PATCH', '/v1/preferences', carol, bad)).status, 400, JSON.stringify(bad));
  }
  assert.equal((await call('GET', '/v1/preferences', carol)).data.preferences.theme, 'dark', 'a refused change writes nothing');
  assert.equal((await call('PATCH', '/v1/preferences', carol, { timezone: 'local' })).status, 200);
  assert.equal((await backend.request('/v1/preferences')).status, 401);
});

test('a block hides the direct conversation from both people and revokes its sockets; unblocking restores it', LIMIT, async () => {
  const { groups: [dm] } = await seed(backend, { groups: [{ direct: true, owner: 'alice', members: ['bob'] }] });
  const room = { kind: 'group', id: dm.id };
  const socket = await follow(backend, bob, room);

  for (const handle of ['  @nobody_here ', 'nobody_here']) assert.equal((await call('POST', '/v1/safety/blocks', alice, { handle })).status, 404);
  assert.equal((await call('POST', '/v1/safety/blocks', alice, { handle: '@alice' })).status, 400);
  assert.equal((await call('POST', '/v1/safety/blocks', alice, { handle: ' @Bob ' })).status, 200);

  assert.deepEqual(await socket.next(), { type: 'access-revoked' });
  for (const who of [alice, bob]) {
    assert.equal((await call('GET', `/v1/messages?type=group&id=${dm.id}`, who)).status, 403);
    assert.ok(!(await call('GET', '/v1/groups', who)).data.groups.some((g) => g.id === dm.id));
  }
  const blocks = (await call('GET', '/v1/safety/blocks', alice)).data.blocks;
  assert.deepEqual(blocks.map((b) => [b.handle, b.display_name]), [['bob', 'Bob']]);
  assert.deepEqual((await call('GET', '/v1/safety/blocks', bob)).data.blocks, [], 'only the own blocks are listed');

  assert.equal((await call('DELETE', `/v1/safety/blocks/${bob.id}`, bob)).status, 404, 'the blocked one cannot lift it');
  assert.equal((await call('DELETE', `/v1/safety/blocks/${bob.id}`, alice)).status, 200);
  assert.equal((await call('GET', `/v1/messages?type=group&id=${dm.id}`, bob)).status, 200);
  assert.ok((await call('GET', '/v1/groups', alice)).data.groups.some((g) => g.id === dm.id));
});

test('reports and support requests list only the own entries', async () => {
  assert.equal((await call('POST', '/v1/safety/reports', bob, { handle: '@carol', category: 'spam', details: 'ads' })).status, 200);
  assert.equal((await call('POST', '/v1/safety/reports', bob, { handle: 'carol', category: 'nonsense', details: '' })).status, 400);
  assert.equal((await call('POST', '/v1/safety/reports', bob, { handle: 'bob', category: 'spam', details: '' })).status, 400);
  const sent = await call('POST', '/v1/support', bob, { category: 'bug', details: 'The button is blue' });
  assert.equal(sent.status, 200);
  assert.equal(typeof sent.data.note, 'string');
  assert.equal((await call('POST', '/v1/support', bob, { category: 'bug', details: 'x'.repeat(2001) })).status, 400);

  const reports = (await call('GET', '/v1/safety/reports', bob)).data.reports;
  assert.deepEqual(reports.map((r) => [r.category, r.status]), [['spam', 'open']]);
  assert.equal(typeof reports[0].created_at, 'number');
  assert.deepEqual((await call('GET', '/v1/support', bob)).data.requests.map((r) => r.category), ['bug']);
  assert.deepEqual((await call('GET', '/v1/safety/reports', carol)).data.reports, []);
  assert.deepEqual((await call('GET', '/v1/support', carol)).data.requests, []);
});

test('the export needs a fresh proof and holds no secrets; more than 500 messages is partial', async () => {
  const { groups: [crew] } = await seed(backend, {
    groups: [{ name: 'Export Crew', owner: 'alice', members: ['bob'] }],
  });
  const many = Array.from({ length: 501 }, (_, i) => ({ type: 'group', id: crew.id, sender: 'alice', body: `note ${i}` }));
  await seed(backend, { messages: [...many, { type: 'group', id: crew.id, sender: 'bob', body: 'not hers' }] });

  assert.equal((await call('POST', '/v1/account/export', alice, {})).status, 403);
  const res = await call('POST', '/v1/account/export', alice, { reauthToken: await proof() });
  assert.equal(res.status, 200);
  assert.equal(res.data.partial, true);
  assert.equal(res.data.messages.length, 500);
  assert.ok(!res.data.messages.some((m) => m.body === 'not hers' || m.body === 'note 0'), 'only her own, newest 500');
  assert.equal(res.data.profile.handle, 'alice');
  const text = JSON.stringify(res.data);
  for (const secret of ['password_hash', 'recovery_hash', 'token_hash', 'scrypt', 'webauthn_user_id', 'public_key']) assert.ok(!text.includes(secret), secret);
  assert.ok(!text.includes(alice.token));
});

test('deletion request: exact handle, one open request, cancel only while requested', async () => {
  const deletion = () => call('GET', '/v1/account/deletion-request', alice);
  assert.equal((await deletion()).data.request, null);
  for (const confirm of ['Alice', '@alice', ' alice', undefined]) {
    assert.equal((await call('POST', '/v1/account/deletion-request', alice, { confirm, reauthToken: await proof() })).status, 400, String(confirm));
  }
  assert.equal((await call('POST', '/v1/account/deletion-request', alice, { confirm: 'alice' })).status, 403, 'a proof is needed');
  assert.equal((await call('POST', '/v1/account/deletion-request', alice, { confirm: 'alice', reauthToken: await proof() })).status, 200);
  assert.equal((await deletion()).data.request.status, 'requested');
  assert.equal((await call('POST', '/v1/account/deletion-request', alice, { confirm: 'alice', reauthToken: await proof() })).status, 409);
  assert.equal((await call('DELETE', '/v1/account/deletion-request', alice, { reauthToken: await proof() })).status, 200);
  assert.equal((await deletion()).data.request.status, 'cancelled');
  assert.equal((await call('DELETE', '/v1/account/deletion-request', alice, { reauthToken: await proof() })).status, 409);

  // Once an operator has taken it up, the user can no longer cancel it.
  assert.equal((await call('POST', '/v1/account/deletion-request', alice, { confirm: 'alice', reauthToken: await proof() })).status, 200);
  const [item] = (await call('GET', '/v1/platform/review/deletions', olga)).data.items;
  assert.equal((await call('PATCH', `/v1/platform/review/deletions/${item.id}`, olga, { status: 'processing', note: '' })).status, 200);
  assert.equal((await call('DELETE', '/v1/account/deletion-request', alice, { reauthToken: await proof() })).status, 409);
});

test('review inbox: operators only, the queue statuses, notes up to 1000 characters, open items until finished', async () => {
  for (const [method, p] of [
    ['GET', '/v1/platform/review/status'], ['GET', '/v1/platform/review/summary'], ['GET', '/v1/platform/review/reports?status=open'],
    ['GET', '/v1/platform/review/nowhere'], ['PATCH', '/v1/platform/review/reports/x'],
  ]) assert.equal((await call(method, p, carol, method === 'PATCH' ? { status: 'closed' } : undefined)).status, 403, p);
  assert.equal((await backend.request('/v1/platform/review/status')).status, 401);
  assert.equal((await call('GET', '/v1/platform/review/status', olga)).status, 200);

  await call('POST', '/v1/safety/reports', carol, { handle: 'bob', category: 'threats', details: 'line one\n<b>line two</b>' });
  const before = (await call('GET', '/v1/platform/review/summary', olga)).data;
  const { items } = (await call('GET', '/v1/platform/review/reports?status=open', olga)).data;
  const item = items.find((i) => i.reporter_handle === 'carol');
  assert.deepEqual([item.target_handle, item.category, item.status, item.detail], ['bob', 'threats', 'open', 'line one\n<b>line two</b>']);

  const patch = (body) => call('PATCH', `/v1/platform/review/reports/${encodeURIComponent(item.id)}`, olga, body);
  for (const bad of [{ status: 'resolved' }, { status: 'processing' }, { status: 'open' }, { status: 'closed', note: 'x'.repeat(1001) }]) {
    assert.equal((await patch(bad)).status, 400, JSON.stringify(bad));
  }
  assert.equal((await patch({ status: 'reviewing', note: 'x'.repeat(1000) })).status, 200);
  assert.ok((await call('GET', '/v1/platform/review/reports?status=open', olga)).data.items.some((i) => i.id === item.id), 'in review stays open');
  assert.equal((await patch({ status: 'closed', note: 'done' })).status, 200);
  assert.ok(!(await call('GET', '/v1/platform/review/reports?status=open', olga)).data.items.some((i) => i.id === item.id));
  assert.equal((await patch({ status: 'reviewing' })).status, 409);
  assert.equal((await call('GET', '/v1/platform/review/summary', olga)).data.reports, before.reports - 1);
  assert.equal((await call('PATCH', '/v1/platform/review/support/00000000-0000-0000-0000-000000000000', olga, { status: 'resolved' })).status, 404);
});
