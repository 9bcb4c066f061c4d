// The console's Server Profile, Engagement and Custom Emoji tabs.
import { expect, test } from './fixtures.js';
import { openConsole } from './server-console.js';
import { openAs, PNG_PIXEL, seedWorld } from './core-world.js';


// olga owns; bob manages the server through a role; dave is a plain member.
const WORLD = {
  users: ['olga', 'bob', 'dave'].map((handle) => ({ handle, displayName: handle })),
  spaces: [{
    name: 'Studio', owner: 'olga',
    roles: [{ name: 'Stewards', position: 4, permissions: ['manageServer'] }],
    members: [{ handle: 'bob', roles: ['Stewards'] }, 'dave'],
  }],
};

test('profile: tag upper-cased, traits trimmed, a 1000×1000 picture becomes a 960×240 banner', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const [space] = world.spaces;
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Studio');
  await expect(page.locator('#serverAdmin h1')).toHaveText('Server Profile');
  await page.getByLabel('Server tag (2–4 letters or digits)').pressSequentially('gamer');
  await expect(page.getByLabel('Server tag (2–4 letters or digits)')).toHaveValue('GAME');
  await page.getByLabel('Trait 1').fill('  Chess  ');
  await page.getByLabel('Trait 3').fill('Go');
  await page.getByLabel('Short tagline').fill('Quiet games');
  await expect(page.locator('.sd-badges > *')).toHaveText(['GAME', 'Chess', 'Go']);
  await expect(page.locator('.sd-card-sub')).toHaveText('Quiet games');

  const square = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1000;
    canvas.height = 1000;
    const g = canvas.getContext('2d');
    g.fillStyle = '#204060';
    g.fillRect(0, 0, 1000, 1000);
    g.fillStyle = '#e0a020';
    g.fillRect(0, 375, 1000, 250);
    return canvas.toDataURL('image/png').split(',')[1];
  });
  await page.getByLabel('Upload a custom server banner').setInputFiles({ name: 'square.png', mimeType: 'image/png', buffer: Buffer.from(square, 'base64') });
  await expect(page.locator('.sd-card-banner')).toHaveCSS('background-image', /^url\("data:image\/(webp|jpeg);base64,/);
  await expect(page.locator('.sd-swatch[aria-pressed="true"]')).toHaveCount(0);
  await page.getByRole('button', { name: 'Save Server Profile' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Server profile saved');

  const { profile } = await backend.ok(`/v1/spaces/${space.id}/profile`, { token: world.users.dave.token });
  expect([profile.serverTag, profile.traits, profile.tagline, profile.bannerColor]).toEqual(['GAME', ['Chess', 'Go'], 'Quiet games', 'custom']);
  // The picture is the centred strip: all of it the strip's colour.
  const drawn = await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0);
    const corner = [...g.getImageData(2, 2, 1, 1).data.slice(0, 3)];
    return { width: img.naturalWidth, height: img.naturalHeight, corner };
  }, profile.bannerData);
  expect([drawn.width, drawn.height]).toEqual([960, 240]);
  expect(Math.abs(drawn.corner[0] - 0xe0) + Math.abs(drawn.corner[2] - 0x20)).toBeLessThan(30);

  // Remove artwork falls back to ivory.
  await page.getByRole('button', { name: 'Remove artwork' }).click();
  await expect(page.getByRole('button', { name: 'Set banner color ivory' })).toHaveAttribute('aria-pressed', 'true');
});

test('without manageServer the profile is read-only; emoji: staff add, a non-staff manager only reads; counts are grouped', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const [space] = world.spaces;
  await openAs(page, site, world.users.dave);
  await openConsole(page, 'Studio');
  for (const label of ['Server name', 'Short tagline', 'Trait 1', 'Upload a custom server banner']) await expect(page.getByLabel(label)).toBeDisabled();
  await expect(page.getByRole('button', { name: 'Save Server Profile' })).toBeDisabled();
  await expect(page.getByRole('button', { name: 'Edit server icon' })).toBeEnabled();

  const owner = await browser.newContext();
  const ownerPage = await owner.newPage();
  await openAs(ownerPage, site, world.users.olga);
  await openConsole(ownerPage, 'Studio');
  await ownerPage.locator('[data-tab="emoji"]').click();
  await expect(ownerPage.locator('.sd-emoji-count')).toHaveText('0/24 emoji used');
  await ownerPage.getByLabel('Shortcode (2–32 lowercase letters, digits or underscores)').fill('Wave');
  await ownerPage.getByLabel('Emoji picture').setInputFiles({ name: 'wave.png', mimeType: 'image/png', buffer: PNG_PIXEL });
  await ownerPage.getByRole('button', { name: 'Upload Emoji' }).click();
  await expect(ownerPage.locator('#saError')).toHaveText('Invalid shortcode');
  await ownerPage.getByLabel('Shortcode (2–32 lowercase letters, digits or underscores)').fill('wave');
  await ownerPage.getByRole('button', { name: 'Upload Emoji' }).click();
  await expect(ownerPage.locator('#liveToast')).toHaveText('Emoji added');
  await expect(ownerPage.locator('.sd-emoji-count')).toHaveText('1/24 emoji used');
  await expect(ownerPage.locator('.sa-row')).toContainText([':wave:0 KiB']);
  await owner.close();

  const steward = await browser.newContext();
  const stewardPage = await steward.newPage();
  await openAs(stewardPage, site, world.users.bob);
  await openConsole(stewardPage, 'Studio');
  await expect(stewardPage.getByLabel('Server name')).toBeEnabled();
  await stewardPage.locator('[data-tab="emoji"]').click();
  await expect(stewardPage.locator('.sa-row strong')).toHaveText([':wave:']);
  await expect(stewardPage.getByRole('button', { name: 'Delete' })).toHaveCount(0);
  await expect(stewardPage.getByRole('button', { name: 'Upload Emoji' })).toHaveCount(0);
  await expect(stewardPage.getByText('Owners and administrators can upload new emoji.')).toBeVisible();
  await steward.close();

  // Directories: what dave may not open says so; Members opens.
  await page.locator('[data-tab="safety"]').click();
  await expect(page.locator('.sa-row .sa-actions')).toHaveText(['Permission required', 'Permission required', 'Open']);
  await page.locator('#serverAdmin').getByRole('button', { name: 'Open', exact: true }).click();
  await expect(page.locator('[data-tab="members"]')).toHaveAttribute('aria-current', 'page');

  await page.route(`**/v1/spaces/${space.id}/insights`, (route) => route.fulfill({ json: { members: 12345, messagesLast7Days: 1000000 } }));
  await page.locator('[data-tab="engagement"]').click();
  const grouped = await page.evaluate(() => [12345, 1000000, 0].map((n) => n.toLocaleString()));
  await expect(page.locator('.sd-stat-value')).toHaveText([grouped[0], grouped[1], grouped[2], grouped[2], grouped[2], grouped[2]]);
  expect(grouped[0]).not.toBe('12345');
});
