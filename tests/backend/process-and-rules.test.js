// The process contract and the rules every route shares: address line, clean
// stop, data kept under --data, {error} answers, CORS and the test controls.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { startBackend, signUp, WEBSITE_ORIGIN, ROOT } from './helpers.js';

let backend;
before(async () => { backend = await startBackend(); });
after(() => backend.stop());

test('refuses bad command lines with a usage message', () => {
  const main = path.join(ROOT, 'local-backend', 'main.js');
  for (const args of [[], ['--cert', 'a', '--key', 'b'], ['--cert', 'a', '--key', 'b', '--memory', '--data', '/tmp/x'], ['--memory', '--cert', 'a', '--key', 'b', '--bogus']]) {
    const run = spawnSync(process.execPath, [main, ...args], { encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.match(run.stderr, /usage:/);
  }
});

test('keeps data under --data across a restart and stops with exit code 0', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-data-'));
  try {
    const first = await startBackend({ dataDir: dir, testControls: false });
    const account = await signUp(first, 'keeper');
    assert.deepEqual(await first.stop(), { code: 0, signal: null });
    assert.deepEqual(first.lines(), [`backend: ${first.url}`]);

    const second = await startBackend({ dataDir: dir, testControls: false });
    const me = await second.request('/v1/me', { token: account.token });
    assert.equal(me.status, 200);
    assert.equal(me.data.profile.handle, 'keeper');
    const login = await second.request('/v1/auth/password/login', { method: 'POST', json: { email: 'keeper@example.com', password: 'correct horse battery' } });
    assert.equal(login.status, 200);
    // The test controls, and the Google stand-in that depends on them, exist only when asked for.
    assert.equal((await second.request('/__test/reset', { method: 'POST', json: {} })).status, 404);
    assert.deepEqual((await second.request('/v1/auth/google/status')).data, { enabled: false });
    await second.stop();

    // Only hashes reach the disk: no token, password or recovery code in the clear.
    const files = fs.readdirSync(dir).map((f) => fs.readFileSync(path.join(dir, f)).toString('latin1')).join('\n');
    for (const secret of [account.token, login.data.token, 'correct horse battery', account.recoveryCode, account.recoveryCode.replace(/-/g, '')]) {
      assert.ok(!files.includes(secret), `secret found on disk: ${secret}`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('answers bad requests with the right status and an {error} text', async () => {
  const { token } = await signUp(backend);
  const big = JSON.stringify({ email: 'x'.repeat(70 * 1024) });
  const cases = [
    ['unknown path', '/v1/nothing-here', {}, 404],
    ['unknown path outside /v1', '/index.html', {}, 404],
    ['missing token', '/v1/me', {}, 401],
    ['malformed token', '/v1/me', { headers: { authorization: 'Bearer short' } }, 401],
    ['well-formed unknown token', '/v1/me', { token: 'A'.repeat(43) }, 401],
    ['not a bearer scheme', '/v1/me', { headers: { authorization: `Basic ${token}` } }, 401],
    ['wrong content type', '/v1/auth/password/login', { method: 'POST', body: 'email=a', headers: { 'content-type': 'application/x-www-form-urlencoded' } }, 415],
    ['malformed JSON', '/v1/auth/password/login', { method: 'POST', body: '{"email":', headers: { 'content-type': 'application/json' } }, 400],
    ['JSON that is not an object', '/v1/auth/password/login', { method: 'POST', json: ['a'] }, 400],
    ['JSON null', '/v1/auth/password/login', { method: 'POST', body: 'null', headers: { 'content-type': 'application/json' } }, 400],
    ['oversize body', '/v1/auth/password/login', { method: 'POST', body: big, headers: { 'content-type': 'application/json' } }, 413],
    ['oversize body without a length', '/v1/auth/password/login', { method: 'POST', body: big, headers: { 'content-type': 'application/json', 'transfer-encoding': 'chunked' } }, 413],
    ['bad percent-encoding in a path', '/v1/groups/%E0%A4%A/members', { token }, 400],
    ['wrong method on a known path', '/v1/me', { method: 'DELETE', token }, 405],
  ];
  for (const [label, p, opts, status] of cases) {
    const res = await backend.request(p, opts);
    assert.equal(res.status, status, label);
    assert.equal(typeof res.data?.error, 'string', label);
    assert.ok(res.data.error.length > 0, label);
  }
  // Still serving after all of that.
  assert.equal((await backend.request('/v1/me', { token })).status, 200);
});

test('answers CORS for the website and asset origins only', async () => {
  for (const origin of [WEBSITE_ORIGIN, 'velmo://localhost']) {
    const pre = await backend.request('/v1/messages', {
      method: 'OPTIONS',
      headers: { origin, 'access-control-request-method': 'DELETE', 'access-control-request-headers': 'authorization, content-type' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers['access-control-allow-origin'], origin);
    assert.match(pre.headers['access-control-allow-methods'], /DELETE/);
    assert.match(pre.headers['access-control-allow-headers'], /Authorization/);
    const res = await backend.request('/v1/me', { headers: { origin } });
    assert.equal(res.headers['access-control-allow-origin'], origin, 'error answers carry CORS too');
  }
  const foreign = await backend.request('/v1/me', { headers: { origin: 'https://evil.example' } });
  assert.equal(foreign.headers['access-control-allow-origin'], undefined);
  assert.equal(foreign.headers['x-content-type-options'], 'nosniff');
});

test('sessions: token shape, sign-out, revocation and idle expiry', async () => {
  const a = await signUp(backend);
  assert.match(a.token, /^[A-Za-z0-9_-]{40,256}$/);
  const b = await backend.request('/v1/auth/password/login', { method: 'POST', json: { email: a.email, password: 'correct horse battery' } });
  assert.notEqual(b.data.token, a.token);

  const out = await backend.request('/v1/auth/logout', { method: 'POST', json: {}, token: a.token });
  assert.equal(out.status, 200);
  assert.equal((await backend.request('/v1/me', { token: a.token })).status, 401);
  assert.equal((await backend.request('/v1/me', { token: b.data.token })).status, 200, 'other sessions stay');

  await backend.request('/__test/revoke', { method: 'POST', json: { userId: a.profile.id } });
  assert.equal((await backend.request('/v1/me', { token: b.data.token })).status, 401);

  const c = await signUp(backend);
  const d = await signUp(backend);
  await backend.request('/__test/revoke', { method: 'POST', json: { token: c.token } });
  assert.equal((await backend.request('/v1/me', { token: c.token })).status, 401);

  // 29 days idle is fine and renews the window; 31 more days without use ends it.
  await backend.request('/__test/clock', { method: 'POST', json: { offsetSeconds: 29 * 86400 } });
  assert.equal((await backend.request('/v1/me', { token: d.token })).status, 200);
  await backend.request('/__test/clock', { method: 'POST', json: { offsetSeconds: 60 * 86400 } });
  assert.equal((await backend.request('/v1/me', { token: d.token })).status, 401);
  await backend.request('/__test/clock', { method: 'POST', json: { offsetSeconds: 0 } });
});

test('test controls: fail, delay and reset', async () => {
  const { token } = await signUp(backend);
  const ctl = (name, json) => backend.request(`/__test/${name}`, { method: 'POST', json });

  await ctl('fail', { path: '/v1/spaces', status: 503, error: 'Down for a moment', times: 2 });
  assert.deepEqual((await backend.request('/v1/spaces', { token })).data, { error: 'Down for a moment' });
  assert.equal((await backend.request('/v1/spaces', { token })).status, 503);
  assert.equal((await backend.request('/v1/spaces', { token })).status, 200, 'only the given number of times');

  await ctl('fail', { path: '/v1/groups', method: 'POST', status: 500 });
  assert.equal((await backend.request('/v1/groups', { token })).status, 200, 'other methods pass');
  const empty = await backend.request('/v1/groups', { method: 'POST', json: {}, token });
  assert.equal(empty.status, 500);
  assert.equal(empty.raw.length, 0, 'no error text means an empty body');

  // A delayed answer arrives after one that was asked for later.
  await ctl('delay', { path: '/v1/groups', ms: 400 });
  const order = [];
  const slow = backend.request('/v1/groups', { token }).then(() => order.push('delayed'));
  await new Promise((r) => { setTimeout(r, 50); });
  await backend.request('/v1/spaces', { token }).then(() => order.push('prompt'));
  await slow;
  assert.deepEqual(order, ['prompt', 'delayed']);

  for (const bad of [{ path: 'no-slash', status: 500 }, { path: '/v1/x', status: 200 }, { path: '/v1/x', status: 500, times: 0 }]) {
    assert.equal((await ctl('fail', bad)).status, 400, JSON.stringify(bad));
  }

  await ctl('reset', {});
  assert.equal((await backend.request('/v1/me', { token })).status, 401, 'reset empties the store');
});
