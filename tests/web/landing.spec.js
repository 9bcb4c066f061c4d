// The landing page at / with the website server alone: calls to action, the
// scene tabs, the narrow menu, the year and the reveal fallback.
import { expect, expectOnlyOwnFiles, test } from './public-site.js';

const CALLS_TO_ACTION = [
  ['.ribbon a', 'Come say hi', '/beta/'],
  ['.header-action', 'Open Velmo', '/beta/'],
  ['.menu-open', 'Open Velmo', '/beta/'],
  ['.hero .btn-white', 'Open Velmo in your browser', '/beta/'],
  ['.hero .btn-glass', "See what it's about", '#why-velmo'],
  ['.why-copy .text-link', 'Find your people', '/beta/'],
  ['.scene-copy .btn', 'Make a space', '/beta/'],
  ['.night .btn', 'Explore the interface', '/demo/'],
  ['.closing .btn-white', 'Open Velmo', '/beta/'],
  ['.closing .btn-glass', 'Explore the demo', '/demo/'],
  ['.footer-links li:nth-child(4) a', 'Open Velmo', '/beta/'],
  ['.footer-links li:nth-child(5) a', 'Interface demo', '/demo/'],
  ['.skip-link', 'Skip to content', '#main'],
  ['.footer-bottom a', 'Back to top ↑', '#top'],
];

test('every call to action has its text and target, and the page loads only its own three files', async ({ page, website, requests }) => {
  await page.goto(`${website}/`);
  for (const [selector, text, href] of CALLS_TO_ACTION) {
    const link = page.locator(selector);
    await expect(link, selector).toContainText(text);
    await expect(link, selector).toHaveAttribute('href', href);
  }
  await expect(page).toHaveTitle('Velmo — Your people. Your place.');
  await expect(page.locator('meta[name=robots]')).toHaveAttribute('content', 'noindex, nofollow');
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.waitForLoadState('networkidle');
  expectOnlyOwnFiles(requests, website, ['/', '/landing.css', '/landing.js']);
});

test('scene tabs: click and arrow, Home and End keys keep one selected tab in the tab order', async ({ page, website }) => {
  await page.goto(`${website}/`);
  const tabs = page.locator('.switch-tab');
  const panel = page.locator('#switchPanel');
  async function expectSelected(id, scene) {
    for (const tab of await tabs.all()) {
      const selected = (await tab.getAttribute('id')) === id;
      await expect(tab).toHaveAttribute('aria-selected', String(selected));
      await expect(tab).toHaveAttribute('tabindex', selected ? '0' : '-1');
    }
    await expect(panel).toHaveAttribute('data-scene', scene);
    await expect(panel).toHaveAttribute('aria-labelledby', id);
  }
  await page.locator('#tab-teams').click();
  await expectSelected('tab-teams', 'teams');
  await expect(page.locator('#sceneHeading')).toHaveText('Your next big idea has good company.');
  await expect(page.locator('#sceneHeading em')).toHaveText('good company.');
  await expect(page.locator('#sceneReply')).toHaveText("These look incredible. Let's build!");

  await page.locator('#tab-friends').click();
  await page.keyboard.press('ArrowLeft');
  await expectSelected('tab-gaming', 'gaming');
  await expect(page.locator('#tab-gaming')).toBeFocused();
  await expect(page.locator('#sceneHeading em')).toHaveText('“you on?”');
  await page.keyboard.press('ArrowRight');
  await expectSelected('tab-friends', 'friends');
  await page.keyboard.press('End');
  await expectSelected('tab-gaming', 'gaming');
  await page.keyboard.press('Home');
  await expectSelected('tab-friends', 'friends');
  await expect(page.locator('#tab-friends')).toBeFocused();
  await expect(page.locator('#sceneEmoji')).toHaveText('♥');
});

test('narrow menu: toggle, link click, outside click and Escape, which returns the focus only when open', async ({ page, website }) => {
  await page.setViewportSize({ width: 700, height: 800 });
  await page.goto(`${website}/`);
  const toggle = page.locator('#navToggle');
  const menu = page.locator('#siteLinks');
  const expectMenu = async (open) => {
    await expect(menu).toHaveClass(open ? /open/ : /^(?!.*\bopen\b)/);
    await expect(toggle).toHaveAttribute('aria-expanded', String(open));
    await expect(toggle).toHaveAttribute('aria-label', open ? 'Close menu' : 'Open menu');
  };
  await expect(menu).toBeHidden();
  await toggle.click();
  await expectMenu(true);
  await expect(menu).toBeVisible();
  // Inside the menu but not on a link: it stays open.
  await menu.click({ position: { x: 5, y: 3 } });
  await expectMenu(true);
  await menu.getByRole('link', { name: 'Features' }).click();
  await expectMenu(false);
  await expect(page).toHaveURL(/#features$/);

  await toggle.click();
  await page.mouse.click(350, 780);
  await expectMenu(false);

  await toggle.click();
  await menu.getByRole('link', { name: 'Why Velmo' }).focus();
  await page.keyboard.press('Escape');
  await expectMenu(false);
  await expect(toggle).toBeFocused();

  await page.locator('#tab-teams').focus();
  await page.keyboard.press('Escape');
  await expectMenu(false);
  await expect(page.locator('#tab-teams')).toBeFocused();
});

test('the year follows the visitor clock; with reduced motion every reveal block shows at once', async ({ page, website }) => {
  await page.clock.setFixedTime(new Date('2031-07-04T12:00:00'));
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.goto(`${website}/`);
  await expect(page.locator('#year')).toHaveText('2031');
  const reveals = page.locator('.reveal');
  await expect(reveals).toHaveCount(11);
  for (const block of await reveals.all()) {
    await expect(block).toHaveClass(/\bshow\b/);
    await expect(block).toHaveCSS('opacity', '1');
  }
});
