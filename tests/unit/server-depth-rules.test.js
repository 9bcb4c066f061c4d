// Banner and emoji rules of the settings console extension.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bannerBackground, cropRect, deriveProfile, pickEncoding } from '../../web/beta/server-settings-depth-src/banner.js';
import { EMOJI_NAME, kibText } from '../../web/beta/server-settings-depth-src/emoji-tab.js';

test('only a plain picture data address becomes a CSS url; anything else draws the palette', () => {
  const good = 'data:image/webp;base64,UklGRg==';
  assert.deepEqual(bannerBackground({ bannerData: good, bannerColor: 'custom' }), { image: `url("${good}")`, picture: true });
  const hostile = ['data:image/png;base64,AA")background:red;("', 'data:image/svg+xml;base64,PHN2Zy8+', 'javascript:alert(1)', 'data:image/gif;base64,R0lG'];
  for (const bannerData of hostile) assert.equal(bannerBackground({ bannerData, bannerColor: 'sky' }).image, 'linear-gradient(135deg, #2190e8, #71e6ef)', bannerData);
  assert.equal(bannerBackground({ bannerColor: 'custom' }).image, 'linear-gradient(135deg, #dcded6, #f5f7f2)');
  assert.equal(bannerBackground({ bannerColor: 'toString' }).image, 'linear-gradient(135deg, #dcded6, #f5f7f2)');
});

test('the banner takes the centred 4:1 strip', () => {
  assert.deepEqual(cropRect(1000, 1000), { sx: 0, sy: 375, sw: 1000, sh: 250 });
  assert.deepEqual(cropRect(1920, 240), { sx: 480, sy: 0, sw: 960, sh: 240 });
});

test('encoding: WebP first, then JPEG; a result of another type or too long is passed over', () => {
  const tried = [];
  // A browser without WebP answers PNG for it; big JPEGs until the quality drops.
  const url = pickEncoding((type, quality) => {
    tried.push(`${type}@${quality}`);
    if (type === 'image/webp') return 'data:image/png;base64,AAAA';
    return `data:image/jpeg;base64,${'A'.repeat(quality > 0.5 ? 200000 : 10)}`;
  });
  assert.equal(url, `data:image/jpeg;base64,${'A'.repeat(10)}`);
  assert.equal(tried.length, 6 + 4);
  assert.equal(pickEncoding(() => `data:image/webp;base64,${'A'.repeat(160000)}`), null);
});

test('profile derivation and emoji names and sizes', () => {
  assert.deepEqual(deriveProfile({ extra: 1, bannerColor: 'mint' }, { tagline: ' hi ', tag: 'game', traits: [' Chess ', '', 'Go', '  '] }),
    { extra: 1, bannerColor: 'mint', tagline: ' hi ', serverTag: 'GAME', traits: ['Chess', 'Go'] });
  for (const [name, ok] of [['ok', true], ['a', false], ['Party', false], ['x'.repeat(32), true], ['x'.repeat(33), false], ['snake_1', true]]) {
    assert.equal(EMOJI_NAME.test(name), ok, name);
  }
  assert.deepEqual([400, 1536, 32768].map(kibText), ['0 KiB', '2 KiB', '32 KiB']);
});
