// The core request function against a recording fetch: headers, bodies, the
// {error} shape, empty and non-JSON answers, and the 401 rule; ids as path
// segments.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createRequest, pathId } from '../../web/beta/free-src/request.js';

function harness({ status = 200, body = '', token = 'tok' } = {}) {
  const calls = [];
  const events = [];
  const request = createRequest({
    baseUrl: 'https://backend.test',
    getToken: () => token,
    onUnauthorized: async () => events.push('session ended'),
    fetchImpl: async (url, init) => {
      calls.push({ url, init });
      return new Response(body, { status });
    },
  });
  return { request, calls, events };
}

test('sends JSON with the bearer token, no-store and cross-origin mode', async () => {
  const { request, calls } = harness({ body: '{"ok":true}' });
  assert.deepEqual(await request('/v1/things?x=1', 'POST', { a: 1 }), { ok: true });
  const [{ url, init }] = calls;
  assert.equal(url, 'https://backend.test/v1/things?x=1');
  assert.equal(init.method, 'POST');
  assert.equal(init.body, '{"a":1}');
  assert.equal(init.cache, 'no-store');
  assert.equal(init.mode, 'cors');
  assert.deepEqual(init.headers, {
    Accept: 'application/json',
    'Content-Type': 'application/json',
    Authorization: 'Bearer tok',
  });
});

test('a DELETE carries its JSON body only when data is given', async () => {
  const { request, calls } = harness();
  await request('/v1/x', 'DELETE', { reauthToken: 'r' });
  await request('/v1/x', 'DELETE');
  assert.equal(calls[0].init.body, '{"reauthToken":"r"}');
  assert.equal(calls[0].init.headers['Content-Type'], 'application/json');
  assert.equal(calls[1].init.body, undefined);
  assert.equal(calls[1].init.headers['Content-Type'], undefined);
});

test('no Authorization without a token, or when auth is false', async () => {
  const unsigned = harness({ token: null });
  await unsigned.request('/v1/me');
  assert.equal(unsigned.calls[0].init.headers.Authorization, undefined);
  const signIn = harness();
  await signIn.request('/v1/auth/password/login', 'POST', {}, false);
  assert.equal(signIn.calls[0].init.headers.Authorization, undefined);
});

test('2xx answers that are empty or not JSON read as an empty object', async () => {
  for (const [status, body] of [[204, null], [200, ''], [200, 'not json'], [200, '"a string"'], [200, 'null']]) {
    const { request } = harness({ status, body });
    assert.deepEqual(await request('/v1/x'), {}, `status ${status} body ${body}`);
  }
});

test('failures carry the backend error text or the fallback, and the status', async () => {
  const cases = [
    { status: 403, body: '{"error":"Not a member"}', message: 'Not a member' },
    { status: 500, body: '', message: 'Request failed (500)' },
    { status: 502, body: '<html>bad gateway</html>', message: 'Request failed (502)' },
    { status: 400, body: '{"error":""}', message: 'Request failed (400)' },
  ];
  for (const { status, body, message } of cases) {
    const { request } = harness({ status, body });
    await assert.rejects(request('/v1/x'), (error) => error.message === message && error.status === status);
  }
});

test('a 401 on an authenticated call ends the session before it fails', async () => {
  const { request, events } = harness({ status: 401, body: '{"error":"Session expired"}' });
  await assert.rejects(request('/v1/me'), (error) => {
    assert.deepEqual(events, ['session ended']);
    return error.status === 401 && error.message === 'Session expired';
  });
});

test('a 401 on a call without auth only fails, also while no token is held', async () => {
  const signIn = harness({ status: 401, body: '{"error":"Invalid email or password"}' });
  await assert.rejects(signIn.request('/v1/auth/password/login', 'POST', {}, false), { status: 401 });
  assert.deepEqual(signIn.events, []);
  const tokenless = harness({ status: 401, token: null });
  await assert.rejects(tokenless.request('/v1/me'), { status: 401 });
  assert.deepEqual(tokenless.events, ['session ended']);
});

test('an unreachable backend rejects with the fetch error, without a status', async () => {
  const request = createRequest({
    baseUrl: 'https://backend.test',
    getToken: () => 'tok',
    onUnauthorized: async () => assert.fail('not a 401'),
    fetchImpl: async () => {
      throw new TypeError('Failed to fetch');
    },
  });
  await assert.rejects(request('/v1/me'), (error) => error instanceof TypeError && error.status === undefined);
});

test('an id stays one segment under its route as the URL parser reads it, or is refused', () => {
  const under = (id) => new URL(`https://backend.test/v1/friends/${pathId(id)}/x`).pathname;
  const kept = [
    ['ab-12', '/v1/friends/ab-12/x'],
    ['../spaces?x=1#y', '/v1/friends/..%2Fspaces%3Fx%3D1%23y/x'],
    ['...', '/v1/friends/.../x'],
    ['%2e%2e', '/v1/friends/%252e%252e/x'],
    ['a.b', '/v1/friends/a.b/x'],
    [7, '/v1/friends/7/x'],
  ];
  for (const [id, path] of kept) assert.equal(under(id), path, String(id));
  for (const id of ['.', '..', '', null, undefined]) assert.throws(() => pathId(id), /Invalid id/, String(id));
});
