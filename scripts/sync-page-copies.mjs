#!/usr/bin/env node
// Rewrites the copies of the shared page files from their sources (see
// scripts/lib/page-copies.mjs). Run it after changing web/ui-base.css or
// web/demo/social.*; tests/unit/page-copies.test.js fails until then.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { expectedCopies } from './lib/page-copies.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
for (const { target, content } of expectedCopies(root)) {
  writeFileSync(path.join(root, target), content);
  console.log(`wrote ${target}`);
}
