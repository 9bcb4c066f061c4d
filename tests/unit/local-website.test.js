// The website server used by scripts/run and the browser tests: header rules
// and path resolution (it must never serve a file outside web/).
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { headersFor, parseHeaderRules } from '../../local-website/headers-file.mjs';
import { resolveUnderRoot } from '../../local-website/server.mjs';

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

test('request paths never resolve outside the served folder', () => {
  const root = path.resolve('/srv/web');
  const cases = [
    ['/beta/index.html', '/srv/web/beta/index.html'],
    ['/', '/srv/web'],
    ['/../etc/passwd', '/srv/web/etc/passwd'],
    ['/%2e%2e/%2e%2e/etc/passwd', '/srv/web/etc/passwd'],
    ['/beta/..%2f..%2fsecret', '/srv/web/secret'],
    ['/a%00b', null],
    ['/%E0%A4%A', null],
  ];
  for (const [input, expected] of cases) assert.equal(resolveUnderRoot(root, input), expected, input);
});
