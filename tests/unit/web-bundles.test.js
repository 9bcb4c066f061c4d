// The built bundles ship minified, with no source map beside them or named in them.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { bundles } from '../../scripts/build-web.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

test('every built bundle is minified and names no source map', () => {
  for (const { entry, out } of bundles) {
    if (!existsSync(path.join(root, entry))) continue;
    const text = readFileSync(path.join(root, out), 'utf8');
    // Unminified, a bundle opens its wrapper on a line of its own and names each module in a comment.
    assert.ok(text.startsWith('(()=>{'), `${out} starts ${JSON.stringify(text.slice(0, 40))}`);
    assert.doesNotMatch(text, /^\/\/ /m, out);
    assert.doesNotMatch(text, /sourceMappingURL/, out);
  }
});

test('no source map sits among the served files', () => {
  const maps = readdirSync(path.join(root, 'web'), { recursive: true }).filter((name) => String(name).endsWith('.map'));
  assert.deepEqual(maps, []);
});
