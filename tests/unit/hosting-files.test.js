// The website's hosting files: the client's content-security policy must let
// the page reach exactly the configured backend, over HTTPS and WSS.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const read = (path) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8');

function headerBlocks(text) {
  const blocks = new Map();
  let current = null;
  for (const line of text.split('\n')) {
    if (!line.trim()) continue;
    if (!line.startsWith('  ')) {
      current = new Map();
      blocks.set(line.trim(), current);
    } else {
      const [name, ...value] = line.trim().split(': ');
      current.set(name, value.join(': '));
    }
  }
  return blocks;
}

test('connect-src names the backend of velmo.config.json and nothing else outside', () => {
  const { backendUrl } = JSON.parse(read('velmo.config.json'));
  const origin = new URL(backendUrl);
  const csp = headerBlocks(read('web/_headers')).get('/beta/*').get('Content-Security-Policy');
  const connect = csp.split('; ').find((directive) => directive.startsWith('connect-src '));
  assert.equal(connect, `connect-src 'self' https://${origin.host} wss://${origin.host}`);
});
