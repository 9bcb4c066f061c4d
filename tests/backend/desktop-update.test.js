// Desktop updates: /v1/desktop/update answers 204 until a release is
// published, then the description whose installer address and signature lead
// to bytes that verify with the test's own key; the publishing control's checks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend } from './helpers.js';
import { makeSigner } from './minisign.js';

let backend;
const signer = makeSigner();
const installer = Buffer.from('#!/bin/sh\necho "$@" > "$VELMO_TEST_INSTALL_LOG"\n');
const signature = signer.sign(installer, 'timestamp:1767225600\tfile:velmo-setup-0.3.6.exe\tversion:0.3.6');

before(async () => { backend = await startBackend(); });
after(() => backend.stop());

const publish = (json) => backend.request('/__test/release', { method: 'POST', json });
const release = (extra = {}) => ({ installer: { filename: 'velmo-setup-0.3.6.exe', data: installer.toString('base64') }, signature, ...extra });
const check = () => backend.request('/v1/desktop/update', { headers: { accept: 'application/json' } });

test('no release is a 204 with an empty body, asked without a session', async () => {
  const res = await check();
  assert.equal(res.status, 204);
  assert.equal(res.raw.length, 0);
});

test('a published release leads over HTTPS on this backend to an installer that verifies', async () => {
  const published = await publish(release({ version: 'v0.3.6', notes: 'Faster start-up', pub_date: '2026-01-01T00:00:00Z', platforms: ['windows-x86_64-nsis', 'windows-x86_64'] }));
  assert.equal(published.status, 200);
  const { data: description } = await check();
  assert.deepEqual(Object.keys(description).sort(), ['notes', 'platforms', 'pub_date', 'version']);
  assert.equal(description.version, 'v0.3.6');
  assert.deepEqual(Object.keys(description.platforms), ['windows-x86_64-nsis', 'windows-x86_64']);
  const entry = description.platforms['windows-x86_64-nsis'];
  assert.equal(new URL(entry.url).origin, backend.url, 'the installer is on this backend, over HTTPS');
  assert.equal(new URL(entry.url).protocol, 'https:');

  const download = await backend.request(new URL(entry.url).pathname, { headers: { accept: 'application/octet-stream' } });
  assert.equal(download.status, 200);
  assert.equal(download.headers['content-type'], 'application/octet-stream');
  assert.equal(Number(download.headers['content-length']), installer.length);
  const signatureText = Buffer.from(entry.signature, 'base64').toString('utf8');
  assert.ok(signer.verify(signatureText, download.raw), 'the served signature verifies the served bytes');
  assert.ok(!signer.verify(signatureText, Buffer.concat([download.raw, Buffer.from(' ')])), 'and nothing else');

  // Without platforms the address and signature stand at the top level.
  await publish(release({ name: '0.3.6' }));
  const flat = (await check()).data;
  assert.deepEqual(Object.keys(flat).sort(), ['name', 'signature', 'url']);
  assert.equal(flat.url, entry.url);
  assert.equal(flat.signature, entry.signature);
});

test('the publishing control checks its input; a withdrawal or a reset brings back 204', async () => {
  for (const [label, body] of [
    ['a path in the file name', release({ version: '0.3.6', installer: { filename: '../evil.exe', data: 'AAAA' } })],
    ['a hidden file name', release({ version: '0.3.6', installer: { filename: '.profile', data: 'AAAA' } })],
    ['installer not Base64', release({ version: '0.3.6', installer: { filename: 'setup.exe', data: '!!' } })],
    ['no installer', { version: '0.3.6', signature }],
    ['no signature', release({ version: '0.3.6', signature: undefined })],
    ['no version or name', release()],
    ['platforms not a list', release({ version: '0.3.6', platforms: 'windows-x86_64' })],
    ['description not an object', release({ description: ['x'] })],
  ]) assert.equal((await publish(body)).status, 400, label);

  // A description a release process would never make is served as given, for the updater's hostile cases.
  const hostile = { version: '0.3.7', url: 'http://127.0.0.1/setup.exe', signature: 'bm90IGEgc2lnbmF0dXJl' };
  assert.equal((await publish(release({ description: hostile }))).status, 200);
  assert.deepEqual((await check()).data, hostile);

  assert.deepEqual((await publish({ withdraw: true })).data, { ok: true });
  assert.equal((await check()).status, 204);
  assert.equal((await backend.request('/v1/desktop/installers/velmo-setup-0.3.6.exe')).status, 404);

  await publish(release({ version: '0.3.6' }));
  await backend.request('/__test/reset', { method: 'POST', json: {} });
  assert.equal((await check()).status, 204);
});
