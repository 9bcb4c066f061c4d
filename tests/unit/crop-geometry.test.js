// Crop editor rules: frames per variant, where the picture may go, zoom
// rounding, the output name by the encoded type, and the encoding ladder.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cropSpec,
  encodeWithinCap,
  frameToCanvas,
  outputName,
  placePicture,
  QUALITIES,
  roundZoom,
  zoomProgress,
} from '../../web/beta/image-editor-src/geometry.js';

test('each variant gets its frame, output, cap and texts', () => {
  const cases = [
    ['banner', 'banner', { x: 37.5, y: 115, width: 525, height: 200 }, [840, 320], 819200, 'Edit banner'],
    ['community-banner', 'banner', { x: 37.5, y: 115, width: 525, height: 200 }, [840, 320], 819200, 'Edit banner'],
    ['group-icon', 'icon', { x: 134, y: 49, width: 332, height: 332 }, [360, 360], 262144, 'Edit server icon'],
    ['avatar', 'avatar', { x: 134, y: 49, width: 332, height: 332 }, [360, 360], 262144, 'Edit profile picture'],
    ['anything', 'avatar', { x: 134, y: 49, width: 332, height: 332 }, [360, 360], 262144, 'Edit profile picture'],
  ];
  for (const [variant, kind, frame, [width, height], cap, title] of cases) {
    const spec = cropSpec(variant);
    assert.deepEqual(
      { kind: spec.kind, frame: spec.frame, output: spec.output, cap: spec.cap, title: spec.title },
      { kind, frame, output: { width, height }, cap, title },
      variant,
    );
  }
});

test('a wide picture fills the frame height and moves sideways by at most half its overhang', () => {
  const { frame } = cropSpec('avatar');
  const wide = { width: 3000, height: 1000 };
  const centred = placePicture(wide, frame, 1, { x: 0, y: 0 });
  assert.deepEqual(centred.rect, { x: -198, y: 49, width: 996, height: 332 });

  const pushed = placePicture(wide, frame, 1, { x: 5000, y: -80 });
  assert.deepEqual(pushed.offset, { x: 332, y: 0 });
  // Pushed right as far as it goes, the frame holds the picture's left third.
  assert.equal(pushed.rect.x, frame.x);

  const zoomed = placePicture(wide, frame, 2, { x: -5000, y: 5000 });
  assert.deepEqual(zoomed.offset, { x: -830, y: 166 });
});

test("a picture of the frame's own shape cannot move at zoom 1", () => {
  const { frame } = cropSpec('banner');
  const placed = placePicture({ width: 1050, height: 400 }, frame, 1, { x: 40, y: -40 });
  assert.deepEqual(placed.offset, { x: 0, y: 0 });
  assert.deepEqual(placed.rect, { x: frame.x, y: frame.y, width: 525, height: 200 });
});

test("the frame's content fills the output canvas exactly", () => {
  const { frame } = cropSpec('banner');
  const rect = { x: frame.x, y: frame.y, width: frame.width, height: frame.height };
  assert.deepEqual(frameToCanvas(rect, frame, { width: 840, height: 320 }), { x: 0, y: 0, width: 840, height: 320 });
});

test('zoom is rounded to two decimals and kept within 1 to 4', () => {
  const cases = [
    [3.9 + 0.15, 4],
    [1 / 1.07, 1],
    [1.07 * 1.07, 1.14],
    [2.345, 2.35],
    ['2.5', 2.5],
    [Number.NaN, 1],
    [undefined, 1],
  ];
  for (const [input, expected] of cases) assert.equal(roundZoom(input), expected, String(input));
  assert.equal(zoomProgress(1), '0.00%');
  assert.equal(zoomProgress(2.5), '50.00%');
});

test('the output name follows the type the encoder really produced', () => {
  const cases = [
    ['holiday.photo.png', 'image/webp', 'holiday.photo.webp'],
    ['portrait', 'image/webp', 'portrait.webp'],
    ['scan.jpeg', 'image/png', 'scan.png'],
    ['scan.webp', 'image/jpeg', 'scan.jpg'],
    ['.png', 'image/webp', 'image.webp'],
  ];
  for (const [name, type, expected] of cases) assert.equal(outputName(name, type), expected, name);
});

test('encoding steps down in quality until the blob fits, and fails when none does', async () => {
  const blob = (size, type = 'image/webp') => ({ size, type });
  const asked = [];
  const fits = await encodeWithinCap(async (quality) => {
    asked.push(quality);
    return quality > 0.65 ? blob(300_000) : blob(200_000);
  }, 262144);
  assert.deepEqual(asked, [0.9, 0.8, 0.7, 0.6]);
  assert.equal(fits.quality, 0.6);

  const tried = [];
  await assert.rejects(
    encodeWithinCap(async (quality) => (tried.push(quality), quality === 0.5 ? null : blob(262145)), 262144),
    { message: 'Unable to compress this picture. Try a smaller image.' },
  );
  assert.deepEqual(tried, QUALITIES);

  // A web view without a WebP encoder may answer PNG: kept, with its own type.
  assert.equal((await encodeWithinCap(async () => blob(1000, 'image/png'), 262144)).blob.type, 'image/png');
  // An answer we cannot label honestly ends the attempts at once.
  let calls = 0;
  await assert.rejects(
    encodeWithinCap(async () => (calls += 1, blob(10, 'image/bmp')), 262144),
    { message: "Image conversion isn't available" },
  );
  assert.equal(calls, 1);
});
