// Opening a server's settings console the way a user does: its rail button,
// then the server name. Not a test file itself.
import { expect } from './fixtures.js';

export async function openConsole(page, serverName, tab) {
  await page.locator(`#spaceRail .rail-btn[title="${serverName}"]`).click();
  await expect(page.locator('#spaceName')).toHaveText(serverName);
  await page.locator('#spaceName').click();
  await expect(page.locator('#serverAdmin .sa-nav .sa-tab.selected')).toBeFocused();
  if (tab) await page.locator(`[data-tab="${tab}"]`).click();
}
