// The prototype's local profile and group chats: the profile editor's rules,
// pictures kept in the browser's database, and group chats with their own
// conversation per space.
import { PNG_PIXEL } from './core-world.js';
import { expect, test } from './public-site.js';

const toast = (page) => page.locator('#toast');
const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
const picture = (name, mimeType, buffer) => ({ name, mimeType, buffer });
// A real PNG head followed by padding up to `bytes`.
const bigPng = (bytes) => picture('big.png', 'image/png', Buffer.concat([PNG_PIXEL, Buffer.alloc(bytes - PNG_PIXEL.length)]));

async function openDemo(page, website) {
  await page.goto(`${website}/demo/`);
  await expect(page.locator('#thread .day-divider')).toBeVisible();
}

test('profile editor: the handle is cleaned, empty or all-sign handles and names are refused', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('#settingsSidebar').click();
  await page.locator('#socialName').fill('');
  await expect(page.locator('#socialPreviewName')).toHaveText('Your Name');
  for (const [name, handle] of [['Ana B', '@@'], ['', 'ana'], ['   ', 'ana']]) {
    await page.locator('#socialName').fill(name);
    await page.locator('#socialHandle').fill(handle);
    await page.getByRole('button', { name: 'Save profile' }).click();
    await expect(toast(page)).toHaveText('Add a display name and valid handle');
    await expect(page.locator('#overlay')).toHaveClass(/open/);
  }
  await page.locator('#socialName').fill('  Ana Bell ');
  await page.locator('#socialHandle').fill('@ana.b-2!');
  await expect(page.locator('#socialPreviewHandle')).toHaveText('@@ana.b-2!');
  await page.locator('#socialAbout').fill('  line one\nline two  ');
  await page.locator('#socialStatus').selectOption('Busy');
  await page.getByRole('button', { name: 'Save profile' }).click();
  await expect(toast(page)).toHaveText('Profile saved in this browser');
  await expect(page.locator('.sidebar-account .account-name')).toHaveText('Ana Bell');
  await expect(page.locator('.sidebar-account .account-status')).toHaveText('Busy · local preview');
  await expect(page.locator('#openSettings')).toHaveText('AB');

  await page.reload();
  await page.locator('.sidebar-account .account-name').click();
  await expect(page.locator('.social-card-copy h3')).toHaveText('Ana Bell');
  await expect(page.locator('.social-card-copy small')).toHaveText('@ana.b-2');
  await expect(page.locator('.social-card-copy p')).toHaveText('line one\nline two');
  // A sample person's card is the fixed one.
  await page.keyboard.press('Escape');
  await page.locator('#thread .msgavatar').first().click();
  await expect(page.locator('.social-card-copy small')).toHaveText('Sample member · demo');
  await expect(page.locator('.social-card-photo')).toHaveText('LO');
});

test('pictures: a PNG avatar survives a reload; size, type and GIF rules per kind', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('#openSettings').click();
  const avatarInput = page.locator('input[data-kind="avatar"]');
  const bannerInput = page.locator('input[data-kind="banner"]');

  await avatarInput.setInputFiles(bigPng(9 * 1024 * 1024));
  await expect(toast(page)).toHaveText('This avatar exceeds 8 MB. Please choose a smaller image or GIF.');
  await expect(avatarInput).toHaveValue('');
  await bannerInput.setInputFiles(bigPng(9 * 1024 * 1024));
  await expect(toast(page)).toHaveText('Image saved in this browser');
  await expect(page.locator('.social-preview-banner img')).toHaveAttribute('src', /^blob:/);

  await avatarInput.setInputFiles(picture('logo.svg', 'image/svg+xml', Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>')));
  await expect(toast(page)).toHaveText('Choose a PNG, JPEG, WebP, or GIF image (SVG is not supported)');
  await avatarInput.setInputFiles(picture('wave.gif', 'image/gif', GIF));
  await expect(toast(page)).toHaveText('Animated GIF saved in this browser');
  await avatarInput.setInputFiles(picture('me.png', 'image/png', PNG_PIXEL));
  await expect(toast(page)).toHaveText('Image saved in this browser');
  await expect(page.locator('.social-preview-photo img')).toHaveAttribute('alt', 'Custom image');
  await page.keyboard.press('Escape');

  await page.reload();
  const tileImage = page.locator('#openSettings img');
  await expect(tileImage).toHaveAttribute('src', /^blob:/);
  const stored = await tileImage.evaluate(async (img) => (await fetch(img.src)).blob().then((blob) => [blob.type, blob.size]));
  expect(stored).toEqual(['image/png', PNG_PIXEL.length]);
  await expect(page.locator('.sidebar-account .avatar .social-face img')).toBeVisible();
  await expect(page.locator('.sidebar-account .avatar .statusdot')).toHaveCount(1);

  // Removing acts at once, and removing what is not there still says so.
  await page.locator('#openSettings').click();
  for (let i = 0; i < 2; i += 1) {
    await page.locator('[data-remove="avatar"]').click();
    await expect(toast(page)).toHaveText('Image removed locally');
  }
  await expect(page.locator('#openSettings')).toHaveText('YN');
});

test('a new group keeps group mode after a send and a search; each space starts its own introduction', async ({ page, website }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openDemo(page, website);
  await page.locator('[data-action="new-dm"]').click();
  await expect(page.locator('#socialGroupName')).toBeFocused();
  await expect(page.locator('.social-member input:checked')).toHaveCount(2);
  await page.locator('#socialCreateGroup').click();
  await expect(toast(page)).toHaveText('Enter a group name');
  await page.locator('#socialGroupName').fill(' Weekend Crew ');
  await page.locator('.social-member', { hasText: 'Owen Park' }).click();
  await page.locator('#socialCreateGroup').click();
  await expect(toast(page)).toHaveText('Select at least two members');
  await page.locator('.social-member', { hasText: 'Sam Okafor' }).click();
  await page.locator('.social-member', { hasText: 'Priya Nair' }).click();
  await page.locator('#socialGroupTopic').fill('Plans for Saturday');
  await page.locator('#socialCreateGroup').click();
  await expect(toast(page)).toHaveText('Group created locally — no invitations sent');

  const intro = 'This is the beginning of your group chat. Messages in this prototype are saved only in your browser.';
  const expectGroupMode = async () => {
    await expect(page.locator('body')).toHaveClass(/is-group-mode/);
    await expect(page.locator('#channelHeading')).toHaveText('WCWeekend Crew');
    await expect(page.locator('#channelDescription')).toHaveText('Plans for Saturday · 4 members · local demo');
    await expect(page.locator('#crumbChannel')).toHaveText('Weekend Crew');
    await expect(page.locator('#pinButton')).toHaveText('⚙  Edit group');
    await expect(page.locator('#messageInput')).toHaveAttribute('placeholder', 'Message Weekend Crew…');
    await expect(page.locator('.social-group-detail')).toHaveCount(1);
    await expect(page.locator('#details > :visible')).toHaveCount(1);
  };
  await expectGroupMode();
  await expect(page.locator('.social-group-members > div')).toHaveText(['You', 'Lena Ortiz', 'Priya Nair', 'Sam Okafor']);
  await expect(page.locator('#channels .nav-item.active .social-group-meta')).toHaveText('4');
  await expect(page.locator('#thread .message-text')).toHaveText([intro]);

  await page.locator('#messageInput').fill('by button');
  await page.getByRole('button', { name: 'Send ↗' }).click();
  await expectGroupMode();
  await page.locator('#messageInput').fill('by enter');
  await page.locator('#messageInput').press('Enter');
  await expectGroupMode();
  await expect(page.locator('#thread .message-text')).toHaveText([intro, 'by button', 'by enter']);
  await page.locator('#searchInput').fill('enter');
  await expectGroupMode();
  await expect(page.locator('#thread .message-text')).toHaveText(['by enter']);

  await page.locator('#pinButton').click();
  await expect(page.locator('#socialGroupName')).toHaveValue('Weekend Crew');
  await page.keyboard.press('Escape');
  await page.locator('.rail [data-space="night"]').click();
  await expect(page.locator('body')).not.toHaveClass(/is-group-mode/);
  await expect(page.locator('#pinButton')).toHaveText('♧  Invite');
  await page.locator('#channels .nav-item', { hasText: 'Weekend Crew' }).click();
  await expect(page.locator('#thread .message-text')).toHaveText([intro]);
  await page.reload();
  await expectGroupMode();
});

test('a double click on "Create group" runs it once', async ({ page, website }) => {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openDemo(page, website);
  await page.locator('[data-action="new-dm"]').click();
  await page.locator('#socialGroupName').fill('Weekend Crew');
  await page.locator('#socialGroupPicture').setInputFiles(picture('crew.png', 'image/png', PNG_PIXEL));
  // Both clicks land while the picture is being stored.
  await page.evaluate(() => {
    const create = document.getElementById('socialCreateGroup');
    create.click();
    create.click();
  });
  await expect(toast(page)).toHaveText('Group created locally — no invitations sent');
  await expect(page.locator('#channels .nav-item', { hasText: 'Weekend Crew' })).toHaveCount(1);
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('velmo-groups-v2')).length)).toBe(1);
  expect(errors).toEqual([]);
});

test('group editor: name and two members required; a save renames everywhere', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('[data-action="new-dm"]').click();
  await page.locator('#socialGroupName').fill('Crew');
  await page.locator('#socialCreateGroup').click();
  await page.locator('#pinButton').click();
  await expect(page.locator('.social-member input:checked')).toHaveCount(2);
  await page.locator('.social-member', { hasText: 'Lena Ortiz' }).click();
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(toast(page)).toHaveText('Choose a name and at least two members');
  await page.locator('.social-member', { hasText: 'Ines Duarte' }).click();
  await page.locator('#socialGroupName').fill('   ');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(toast(page)).toHaveText('Choose a name and at least two members');
  await page.locator('#socialGroupName').fill('Night Crew');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(toast(page)).toHaveText('Group settings saved locally');
  await expect(page.locator('#crumbChannel')).toHaveText('Night Crew');
  await expect(page.locator('#channelDescription')).toHaveText('Your private group conversation · 3 members · local demo');
  await expect(page.locator('#channels .nav-item.active')).toHaveAttribute('title', 'Open Night Crew');
});

test('a late picture answer never replaces a newer paint of the same box', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('#openSettings').click();
  await page.locator('input[data-kind="banner"]').setInputFiles(picture('banner.png', 'image/png', PNG_PIXEL));
  await expect(toast(page)).toHaveText('Image saved in this browser');
  // A fresh page has no cached banner, so each paint reads the database.
  await page.reload();
  const images = await page.evaluate(async () => {
    window.VelmoSocial.editProfile(); // the first paint's read still finds the banner
    const removed = new Promise((resolve, reject) => {
      const open = indexedDB.open('velmo-local-media', 1);
      open.onsuccess = () => {
        const tx = open.result.transaction('images', 'readwrite');
        tx.objectStore('images').delete('user:banner');
        tx.oncomplete = () => resolve(open.result.close());
        tx.onerror = () => reject(tx.error);
      };
    });
    document.getElementById('socialName').dispatchEvent(new Event('input')); // repaints after the removal
    await removed;
    return document.querySelectorAll('.social-preview-banner img').length;
  });
  expect(images).toBe(0);
});
