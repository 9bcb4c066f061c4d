// Chromium with fake media devices and signed-in client pages, as the call
// benchmarks drive them: one browser, a browser context per person.
import { chromium } from '@playwright/test';
import { chromiumArgs, callArgs } from '../../tests/web/playwright.config.js';

const TOKEN_KEY = 'velmo-free-token-v1';

export function launchCallBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: [...chromiumArgs, ...callArgs] });
}

// A page in a context of its own, signed in with `token`; `inits` run in the
// page before its own scripts.
export async function openSignedIn(browser, origin, token, inits = []) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(([key, value]) => sessionStorage.setItem(key, value), [TOKEN_KEY, token]);
  for (const init of inits) await page.addInitScript(init);
  await page.goto(`${origin}/beta/`);
  await page.waitForSelector('#appView:not(.hidden)');
  return page;
}

// Shows the server in the page, with its voice room list drawn.
export async function openSpace(page, spaceId) {
  await page.evaluate((id) => window.VelmoConnected.chooseSpace(id), spaceId);
  await page.waitForSelector('.velmo-voice-room');
}

// Joins the server's first voice room through the call engine.
export function joinFirstRoom(page, spaceId) {
  return page.evaluate(async (id) => {
    const { rooms } = await window.VelmoConnected.request(`/v1/spaces/${encodeURIComponent(id)}/voice-rooms`, 'GET');
    await window.VelmoVoice.join(rooms[0]);
  }, spaceId);
}

export const closePages = (pages) => Promise.all(pages.map((page) => page.context().close()));
