// The image crop editor in the page: what the frame cuts from a picture, the
// zoom controls, wheel and keys, the ways of leaving and what each releases,
// encoding under the cap (with the encoder stubbed where it must misbehave),
// and the files it passes through or refuses.
import { expect, test } from './fixtures.js';
import { THIRDS, withPictureTools } from './pictures.js';

const CANCELLED = { error: 'Image adjustment cancelled' };

async function openPage(page, site) {
  await withPictureTools(page);
  await site.openClient(page);
  await expect(page.locator('#authView')).toBeVisible();
}

// Starts a crop through the chat tools' wrapper, as the page's callers do; the
// outcome (the read-back file, or the error text) lands in window.cropOutcome.
async function startCrop(page, { width = 3000, height = 1000, colours = THIRDS, variant = 'avatar', name = 'holiday.photo.png' } = {}) {
  await page.evaluate(
    async ({ width, height, colours, variant, name }) => {
      const file = await window.testPictures.draw(width, height, colours, { name });
      window.cropOutcome = window.VelmoFeatures.cropFile(file, variant).then(
        (result) => window.testPictures.read(result),
        (error) => ({ error: error.message }),
      );
    },
    { width, height, colours, variant, name },
  );
  await expect(page.locator('.velmo-crop-overlay')).toBeVisible();
}

const outcome = (page) => page.evaluate(() => window.cropOutcome);
const stage = (page) => page.locator('.velmo-crop-canvas');

async function dragStage(page, dx, { button = 'left' } = {}) {
  const box = await stage(page).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down({ button });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up({ button });
}

test('the frame cuts the middle of a wide picture; a drag moves it only as far as the frame stays covered', async ({ page, site }) => {
  await openPage(page, site);
  await startCrop(page);
  const dialog = page.getByRole('dialog', { name: 'Edit profile picture' });
  await expect(dialog.locator('.velmo-crop-format')).toHaveText('Output: 360 × 360 WebP');
  await expect(page.locator('.velmo-crop-percentage')).toHaveText('100%');
  await expect(page.getByRole('button', { name: 'Zoom out' })).toBeDisabled();
  await expect(page.getByRole('slider', { name: 'Image zoom' })).toBeFocused();

  // Only the main mouse button drags.
  await dragStage(page, 500, { button: 'right' });
  await page.getByRole('button', { name: 'Apply crop' }).click();
  const centred = await outcome(page);
  expect(centred).toEqual({
    name: 'holiday.photo.webp',
    type: 'image/webp',
    size: expect.any(Number),
    width: 360,
    height: 360,
    colours: ['green', 'green', 'green'],
  });
  expect(centred.size).toBeLessThanOrEqual(262144);
  await expect(page.locator('.velmo-crop-overlay')).toHaveCount(0);

  await startCrop(page, { name: 'portrait' });
  await dragStage(page, 2000);
  await expect(stage(page)).not.toHaveClass(/dragging/);
  await page.getByRole('button', { name: 'Apply crop' }).click();
  expect(await outcome(page)).toMatchObject({ name: 'portrait.webp', colours: ['red', 'red', 'red'] });
});

test('banner and icon variants get their own frame, texts, preview and output size', async ({ page, site }) => {
  await openPage(page, site);
  const cases = [
    ['banner', 'Edit banner', 'Output: 840 × 320 WebP', 'is-banner', [840, 320]],
    ['group-icon', 'Edit server icon', 'Output: 360 × 360 WebP', 'is-icon', [360, 360]],
  ];
  for (const [variant, title, format, previewClass, [width, height]] of cases) {
    await startCrop(page, { width: 4000, height: 3000, variant, name: 'art.jpeg' });
    await expect(page.getByRole('dialog', { name: title }).locator('.velmo-crop-format')).toHaveText(format);
    await expect(page.locator('.velmo-crop-preview')).toHaveClass(new RegExp(previewClass));
    await page.getByRole('button', { name: 'Apply crop' }).click();
    expect(await outcome(page), variant).toMatchObject({ name: 'art.webp', type: 'image/webp', width, height });
  }
});

test('zoom buttons, slider, wheel and keys; Tab stays inside the dialog', async ({ page, site }) => {
  // Short enough that the dialog scrolls: the wheel must not move it.
  await page.setViewportSize({ width: 1000, height: 460 });
  await openPage(page, site);
  await startCrop(page);
  const percentage = page.locator('.velmo-crop-percentage');
  const slider = page.getByRole('slider', { name: 'Image zoom' });
  const zoomIn = page.getByRole('button', { name: 'Zoom in' });

  await slider.fill('3.9');
  await expect(percentage).toHaveText('390%');
  await zoomIn.click();
  await expect(percentage).toHaveText('400%');
  await expect(zoomIn).toBeDisabled();
  expect(await slider.evaluate((node) => node.style.getPropertyValue('--velmo-zoom-progress'))).toBe('100.00%');
  await page.getByRole('button', { name: 'Reset image position and zoom' }).click();
  await expect(percentage).toHaveText('100%');

  const dialogScroll = () => page.locator('.velmo-crop-box').evaluate((node) => node.scrollTop);
  expect(await page.locator('.velmo-crop-box').evaluate((node) => node.scrollHeight > node.clientHeight)).toBe(true);
  await page.locator('.velmo-crop-box').evaluate((node) => (node.scrollTop = 0));
  const box = await stage(page).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height / 2, 40));
  await page.mouse.wheel(0, 300);
  await expect(percentage).toHaveText('100%');
  expect(await dialogScroll()).toBe(0);
  await page.mouse.wheel(0, -100);
  await expect(percentage).toHaveText('107%');
  await page.getByRole('button', { name: 'Reset image position and zoom' }).click();

  // The slider keeps its own keys while it has the focus.
  await slider.focus();
  await page.keyboard.press('ArrowRight');
  await expect(percentage).toHaveText('101%');
  await page.getByRole('button', { name: 'Reset image position and zoom' }).click();
  await page.keyboard.press('+');
  await expect(percentage).toHaveText('110%');
  await page.keyboard.press('-');
  await expect(percentage).toHaveText('100%');

  const apply = page.getByRole('button', { name: 'Apply crop' });
  await apply.focus();
  await page.keyboard.press('Tab');
  await expect(page.getByRole('button', { name: 'Close image editor' })).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(apply).toBeFocused();

  // Shift+Left moves 25 units: 14 presses cover the 332-unit overhang, so the
  // frame shows the right third.
  for (let press = 0; press < 14; press += 1) await page.keyboard.press('Shift+ArrowLeft');
  await apply.click();
  expect((await outcome(page)).colours).toEqual(['blue', 'blue', 'blue']);
});

test('every way of leaving cancels once, releases the picture and gives the focus back; a modal behind stays open', async ({ page, site }) => {
  await openPage(page, site);
  await page.evaluate(() => {
    window.closedPictures = 0;
    const close = ImageBitmap.prototype.close;
    ImageBitmap.prototype.close = function closeCounted() {
      window.closedPictures += 1;
      return close.call(this);
    };
    window.VelmoConnected.showModal('Behind', '<p>Still here</p>');
  });
  await page.locator('#modalClose').focus();

  const leave = {
    Escape: () => page.keyboard.press('Escape'),
    'close button': () => page.getByRole('button', { name: 'Close image editor' }).click(),
    Cancel: () => page.locator('.velmo-crop-actions').getByRole('button', { name: 'Cancel' }).click(),
    'press beside the dialog': () => page.mouse.click(4, 4),
  };
  let released = 0;
  for (const [route, act] of Object.entries(leave)) {
    await startCrop(page);
    if (route === 'Escape') {
      // A drag released beside the dialog is not a press beside it.
      await dragStage(page, -2000);
      await expect(page.locator('.velmo-crop-overlay')).toBeVisible();
    }
    await act();
    expect(await outcome(page), route).toEqual(CANCELLED);
    released += 1;
    expect(await page.evaluate(() => window.closedPictures), route).toBe(released);
    await expect(page.locator('.velmo-crop-overlay')).toHaveCount(0);
    await expect(page.locator('#modalClose'), route).toBeFocused();
    await expect(page.locator('#liveOverlay'), route).toHaveClass(/open/);
  }
});

test('a picture that will not fit the cap keeps the editor open; a PNG from the encoder is labelled PNG', async ({ page, site }) => {
  await openPage(page, site);
  await startCrop(page, { width: 600, height: 600, name: 'badge.webp' });
  await page.evaluate(() => {
    window.encodings = [];
    const real = HTMLCanvasElement.prototype.toBlob;
    window.encoderMode = 'oversized';
    HTMLCanvasElement.prototype.toBlob = function stubbed(callback, type, quality) {
      window.encodings.push(quality);
      if (window.encoderMode === 'oversized') callback(new Blob([new Uint8Array(262145)], { type: 'image/webp' }));
      else real.call(this, callback, 'image/png');
    };
  });
  const apply = page.getByRole('button', { name: 'Apply crop' });
  await apply.click();
  await expect(page.locator('#liveToast')).toHaveText('Unable to compress this picture. Try a smaller image.');
  await expect(page.locator('#liveToast')).toBeVisible();
  expect(await page.evaluate(() => window.encodings)).toEqual([0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3]);
  await expect(page.locator('.velmo-crop-overlay')).toBeVisible();
  await expect(apply).toBeEnabled();
  await expect(page.locator('.velmo-crop-actions').getByRole('button', { name: 'Cancel' })).toBeEnabled();

  await page.evaluate(() => (window.encoderMode = 'png'));
  await apply.click();
  expect(await outcome(page)).toMatchObject({ name: 'badge.png', type: 'image/png', width: 360, height: 360 });
});

test('GIFs and types it cannot edit pass through; no file, an unreadable picture and a second editor are refused', async ({ page, site }) => {
  await openPage(page, site);
  const results = await page.evaluate(async () => {
    const editor = window.VelmoImageEditor;
    const settle = (promise) => promise.then((value) => value, (error) => ({ error: error.message }));
    const bmp = new File(['BM'], 'old.bmp', { type: 'image/bmp' });
    const passedBmp = (await editor.cropFile(bmp)) === bmp;
    const toastAfterBmp = document.getElementById('liveToast').textContent;
    const gif = new File(['GIF89a'], 'loop.gif', { type: 'image/gif' });
    const passedGif = (await editor.cropFile(gif)) === gif;
    return {
      passedBmp,
      toastAfterBmp,
      passedGif,
      toastAfterGif: document.getElementById('liveToast').textContent,
      none: await settle(editor.cropFile(null)),
      broken: await settle(editor.cropFile(new File(['not a picture'], 'x.png', { type: 'image/png' }))),
      overlays: document.querySelectorAll('.velmo-crop-overlay').length,
    };
  });
  expect(results).toEqual({
    passedBmp: true,
    toastAfterBmp: '',
    passedGif: true,
    toastAfterGif: "Animated GIFs are kept as uploaded. Frame-by-frame cropping isn't available yet.",
    none: { error: 'Choose an image first' },
    broken: { error: 'Unable to read that image. Try PNG, JPEG, or WebP.' },
    overlays: 0,
  });

  // Two calls in one turn: the second is refused even before the first has
  // decoded its picture.
  const second = await page.evaluate(async () => {
    const file = await window.testPictures.draw(400, 400, ['#00ff00']);
    window.cropOutcome = window.VelmoImageEditor.cropFile(file).then(
      (result) => window.testPictures.read(result),
      (error) => ({ error: error.message }),
    );
    return window.VelmoImageEditor.cropFile(file).then(() => 'opened', (error) => error.message);
  });
  expect(second).toBe('Finish editing the current picture first');
  await expect(page.locator('.velmo-crop-overlay')).toHaveCount(1);
  await page.keyboard.press('Escape');
  expect(await outcome(page)).toEqual(CANCELLED);
});
