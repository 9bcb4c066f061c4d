// Every copy of a shared page file equals its source, byte for byte.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { expectedCopies, withInlineBase } from '../../scripts/lib/page-copies.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

test('the base sheet copies, the inline block and the add-on copies match their sources', () => {
  for (const { target, content } of expectedCopies(root)) {
    const actual = readFileSync(path.join(root, target), 'utf8');
    assert.ok(actual === content, `${target} drifted from its source: run scripts/sync-page-copies.mjs`);
  }
});

test('the inline block is the whole base sheet, between its own tags', () => {
  const page = '<head>\n<style id="base-styles">\nold\n</style>\n<style>keep</style>';
  assert.equal(withInlineBase(page, 'a{}\n'), '<head>\n<style id="base-styles">\na{}\n</style>\n<style>keep</style>');
  assert.throws(() => withInlineBase('<style>x</style>', 'a{}'), /no <style id="base-styles">/);
});
