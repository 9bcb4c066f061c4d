// The settings dialog's device previews, with the browser's fake camera and
// microphone: one preview at a time, and no stream left running behind it.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';

// Keeps every stream the page is given, to count the live tracks.
function recordStreams() {
  window.velmoStreams = [];
  const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    const stream = await original(constraints);
    window.velmoStreams.push(stream);
    return stream;
  };
}

const liveTracks = (page) =>
  page.evaluate(() => window.velmoStreams.flatMap((stream) => stream.getTracks()).filter((track) => track.readyState === 'live').map((track) => track.kind));

test('two quick camera presses leave one live track; another preview, navigation and closing stop it', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'bob', displayName: 'Bob' }] });
  await page.addInitScript(recordStreams);
  await openAs(page, site, world.users.bob, { settings: true });
  await page.evaluate(() => window.VelmoSettings.open('voice'));
  const camera = page.getByRole('button', { name: 'Preview camera' });
  await camera.click();
  await camera.click();
  await expect(page.locator('.us-device-preview video')).toHaveCount(1);
  await expect.poll(() => page.evaluate(() => window.velmoStreams.length)).toBe(2);
  expect(await liveTracks(page)).toEqual(['video']);
  await expect(page.getByRole('combobox', { name: 'Camera' }).locator('option').first()).toHaveText('System default');

  await page.getByRole('button', { name: 'Test microphone' }).click();
  await expect(page.locator('.us-device-preview meter[aria-label="Microphone level"]')).toHaveCount(1);
  await expect(page.locator('.us-device-preview')).toHaveCount(1);
  await expect.poll(() => liveTracks(page)).toEqual(['audio']);

  await page.locator('.us-nav-item[data-section="appearance"]').click();
  await expect(page.locator('.us-device-preview')).toHaveCount(0);
  expect(await liveTracks(page)).toEqual([]);

  await page.locator('.us-nav-item[data-section="voice"]').click();
  await page.getByRole('button', { name: 'Preview camera' }).click();
  await expect(page.locator('.us-device-preview video')).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(page.locator('#userSettings')).toHaveCount(0);
  expect(await liveTracks(page)).toEqual([]);
});
