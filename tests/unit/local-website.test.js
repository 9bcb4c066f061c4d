// The website server used by scripts/run and the browser tests: header rules
// and path resolution (it must never serve a file outside web/).
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { headersFor, parseHeaderRules } from '../../local-website/headers-file.mjs';
import { readTarget, resolveUnderRoot, startWebsite } from '../../local-website/server.mjs';

test('later header rules override earlier ones for the same name', () => {
  const rules = parseHeaderRules('/*\n  Referrer-Policy: a\n  X-Frame-Options: DENY\n\n/beta/*\n  Referrer-Policy: no-referrer\n  Content-Security-Policy: x: y\n');
  assert.deepEqual(headersFor(rules, '/index.html'), [['Referrer-Policy', 'a'], ['X-Frame-Options', 'DENY']]);
  assert.deepEqual(headersFor(rules, '/beta/index.html'), [
    ['Referrer-Policy', 'no-referrer'],
    ['X-Frame-Options', 'DENY'],
    ['Content-Security-Policy', 'x: y'],
  ]);
  assert.deepEqual(headersFor(rules, '/betamax'), [['Referrer-Policy', 'a'], ['X-Frame-Options', 'DENY']]);
});

test('request targets are read once: decoded, normalised, never above the root', () => {
  const cases = [
    ['/beta/index.html', { path: '/beta/index.html', search: '' }],
    ['/', { path: '/', search: '' }],
    ['/../etc/passwd', { path: '/etc/passwd', search: '' }],
    ['/%2e%2e/%2e%2e/etc/passwd', { path: '/etc/passwd', search: '' }],
    ['/beta/..%2f..%2fsecret', { path: '/secret', search: '' }],
    ['/.//evil.example/..%2fbeta', { path: '/beta', search: '' }],
    ['//evil.example/x', { path: '/evil.example/x', search: '' }],
    ['/beta?a=1 2&b=<', { path: '/beta', search: '?a=1%202&b=%3C' }],
    ['/a%00b', null],
    ['/%E0%A4%A', null],
    ['http://[/beta/', null],
    ['http://evil.example/beta/', null],
    ['*', null],
  ];
  for (const [input, expected] of cases) assert.deepEqual(readTarget(input), expected, input);
  const root = path.resolve('/srv/web');
  assert.equal(resolveUnderRoot(root, '/beta/index.html'), '/srv/web/beta/index.html');
  assert.equal(resolveUnderRoot(root, '../../etc/passwd'), '/srv/web/etc/passwd');
});

// Sends `target` as it stands (no client in between to normalise it) and
// returns the status, the Location header and the body text.
function rawRequest(port, requestLine) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1]);
      const location = /\r\nlocation: ([^\r]*)/i.exec(text)?.[1] ?? null;
      resolve({ status, location, text });
    });
    socket.write(`${requestLine}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
  });
}

test('the website server answers hostile requests with 4xx or a same-site redirect only', async (t) => {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-site-'));
  t.after(() => fs.rmSync(top, { recursive: true, force: true }));
  const root = path.join(top, 'web');
  fs.mkdirSync(path.join(root, 'beta'), { recursive: true });
  fs.writeFileSync(path.join(root, 'beta', 'index.html'), '<p>client</p>');
  fs.writeFileSync(path.join(top, 'secret.txt'), 'SECRET-OUTSIDE-ROOT');
  const server = await startWebsite({ root });
  t.after(() => server.close());
  const { port } = server.address();

  const cases = [
    ['GET /beta/ HTTP/1.1', 200],
    ['GET /beta HTTP/1.1', 301, '/beta/'],
    ['GET /beta?x=1 HTTP/1.1', 301, '/beta/?x=1'],
    ['GET /.//evil.example/..%2fbeta HTTP/1.1', 301, '/beta/'],
    ['GET //beta HTTP/1.1', 301, '/beta/'],
    ['GET /./beta HTTP/1.1', 301, '/beta/'],
    ['GET //evil.example/ HTTP/1.1', 404],
    ['GET /../secret.txt HTTP/1.1', 404],
    ['GET /%2e%2e/secret.txt HTTP/1.1', 404],
    ['GET /beta/..%2f..%2fsecret.txt HTTP/1.1', 404],
    ['GET /..%5csecret.txt HTTP/1.1', 404],
    ['GET /beta/index.html%00.txt HTTP/1.1', 400],
    ['GET /%E0%A4%A HTTP/1.1', 400],
    ['GET http://[/beta/ HTTP/1.1', 400],
    ['GET http://evil.example/beta/ HTTP/1.1', 400],
    ['NOT A REQUEST LINE', 400],
    ['POST /beta/ HTTP/1.1', 405],
  ];
  for (const [line, status, location] of cases) {
    const answer = await rawRequest(port, line);
    assert.equal(answer.status, status, line);
    assert.equal(answer.location, location ?? null, line);
    assert.ok(!answer.text.includes('SECRET-OUTSIDE-ROOT'), line);
  }
});
