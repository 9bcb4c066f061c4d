// On the website the desktop integration stays out of the way: no desktop
// class, flag or note, passkey controls shown, the token in session storage
// and the `online` event changes nothing. (The desktop side runs in the real
// desktop program's tests.)
import { expect, test, TOKEN_KEY } from './fixtures.js';

test('the website runs none of the desktop branches', async ({ page, site, backend }) => {
  const alice = await backend.signUp();
  await site.openClient(page);
  await expect(page.locator('#authView')).toBeVisible();
  expect(await page.evaluate(() => document.documentElement.classList.contains('velmo-native-desktop'))).toBe(false);
  expect(await page.evaluate(() => 'VelmoNativeDesktop' in window || 'VelmoDesktopUpdater' in window)).toBe(false);
  await expect(page.locator('.velmo-native-auth-note')).toHaveCount(0);
  await expect(page.locator('#passkeyTab')).toBeVisible();

  await page.evaluate((token) => window.VelmoConnected.acceptSession(token), alice.token);
  await expect(page.locator('#appView')).toBeVisible();
  expect(await page.evaluate((key) => sessionStorage.getItem(key), TOKEN_KEY)).toBe(alice.token);

  const meCalls = [];
  page.on('request', (request) => request.url().endsWith('/v1/me') && meCalls.push(request.url()));
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await page.waitForTimeout(200);
  expect(meCalls).toEqual([]);
});
