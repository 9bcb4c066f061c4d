// Fixtures of the public pages' browser tests: the website server alone (no
// backend), and a log of every request a page makes.
//  - `website` (per worker): the origin of the website server.
//  - `requests` (per test): the paths the page requested, with their origin.
import path from 'node:path';
import { test as base, expect } from '@playwright/test';
import { startWebsite } from '../../local-website/server.mjs';
import { repoRoot } from '../../scripts/lib/local-stack.mjs';

export const test = base.extend({
  website: [
    async ({}, use) => {
      const server = await startWebsite({ root: path.join(repoRoot, 'web'), port: 0 });
      await use(`http://localhost:${server.address().port}`);
      await new Promise((resolve) => server.close(resolve));
    },
    { scope: 'worker' },
  ],
  requests: async ({ page }, use) => {
    const log = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.protocol !== 'blob:' && url.protocol !== 'data:') log.push(url.origin + url.pathname);
    });
    await use(log);
  },
});

// The page fetched its own files and nothing else, from nowhere else.
export function expectOnlyOwnFiles(requests, website, files) {
  expect(new Set(requests)).toEqual(new Set(files.map((file) => website + file)));
}

export { expect };
