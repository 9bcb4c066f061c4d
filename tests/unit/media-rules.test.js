// Picture rules: what may be uploaded, the Base64 body, addresses and keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bytesToBase64, mediaKey, mediaPath, uploadProblem } from '../../web/beta/free-src/media-rules.js';

const TYPE = 'Only JPG, PNG, GIF and WebP images are supported';
const AVATAR_SIZE = 'This avatar must be smaller than 256 KiB. Try a smaller image or GIF.';
const BANNER_SIZE = 'This banner must be smaller than 800 KiB. Try a smaller image or GIF.';
const EMPTY = 'Please choose a nonempty image';

test('uploads are checked for type, then the variant cap, then emptiness', () => {
  const cases = [
    [{ type: 'image/png', size: 262_144 }, 'avatar', null],
    [{ type: 'image/png', size: 262_145 }, 'avatar', AVATAR_SIZE],
    [{ type: 'image/webp', size: 819_200 }, 'banner', null],
    [{ type: 'image/webp', size: 819_201 }, 'banner', BANNER_SIZE],
    [{ type: 'image/jpeg', size: 300_000 }, 'banner', null],
    [{ type: 'image/gif', size: 0 }, 'avatar', EMPTY],
    [{ type: 'image/svg+xml', size: 0 }, 'avatar', TYPE],
    [{ type: 'image/svg+xml', size: 10 }, 'avatar', TYPE],
    [{ type: '', size: 10 }, 'avatar', TYPE],
    [{ type: 'image/gif', size: 1 }, 'avatar', null],
    [null, 'avatar', TYPE],
  ];
  for (const [file, variant, expected] of cases) {
    assert.equal(uploadProblem(file, variant), expected, `${JSON.stringify(file)} ${variant}`);
  }
});

test('Base64 matches the standard encoding across the slice boundaries', () => {
  for (const size of [0, 1, 2, 3, 8191, 8192, 8193, 3 * 8192 + 5, 262_144]) {
    const bytes = new Uint8Array(size).map((_, i) => (i * 31 + 7) & 0xff);
    assert.equal(bytesToBase64(bytes), Buffer.from(bytes).toString('base64'), `size ${size}`);
  }
});

test('picture paths encode the id as one segment; keys carry the revision', () => {
  assert.equal(mediaPath('user', 'a/b?c', 'avatar'), '/v1/media/user/a%2Fb%3Fc/avatar');
  assert.equal(mediaPath('group', 'g1', 'avatar'), '/v1/media/group/g1/avatar');
  assert.notEqual(mediaKey('user', 'u1', 'avatar', 1), mediaKey('user', 'u1', 'avatar', 2));
  assert.equal(mediaKey('user', 'u1', 'avatar', 7), 'user|u1|avatar|7');
});
