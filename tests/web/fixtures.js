// Shared fixtures of the browser tests.
//  - `stack` (per worker): the local backend and the website server.
//  - `backend` (per test): a client of the backend whose store was just reset;
//    `backend.signUp()`, `backend.control(name, body)`, `backend.send(path, opts)`.
//  - `site`: the website origin and `site.openClient(page, {token, welcome})`,
//    which loads the client page, signed in when a token is given.
import { test as base, expect } from '@playwright/test';
import { startStack } from '../support/stack.mjs';

export const TOKEN_KEY = 'velmo-free-token-v1';

export const test = base.extend({
  stack: [
    async ({}, use) => {
      const stack = await startStack();
      await use(stack);
      await stack.stop();
    },
    { scope: 'worker' },
  ],
  backend: async ({ stack }, use) => {
    await stack.client.control('reset');
    await use(stack.client);
  },
  site: async ({ stack }, use) => {
    await use({
      origin: stack.websiteOrigin,
      clientUrl: `${stack.websiteOrigin}/beta/`,
      // The first-run card sits over the composer's send button: it counts as
      // done unless a test asks for it with `welcome`.
      async openClient(page, { token, query = '', welcome = false } = {}) {
        if (!welcome) {
          await page.addInitScript(() => {
            const read = Storage.prototype.getItem;
            Storage.prototype.getItem = function getItem(key) {
              return String(key).startsWith('velmo-welcome-v1:') ? 'done' : read.call(this, key);
            };
          });
        }
        if (token) {
          await page.addInitScript(([key, value]) => sessionStorage.setItem(key, value), [TOKEN_KEY, token]);
        }
        await page.goto(`${stack.websiteOrigin}/beta/${query}`);
      },
    });
  },
});

export { expect };
