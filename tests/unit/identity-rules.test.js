// The identity layer's page-free rules, taken from the page script itself:
// sanitising an appearance record, the user id shape and the batch split.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_STYLE as DEFAULTS } from '../support/appearance.mjs';
import { loadPageScript } from './features-load.js';

const { safe, isUserId, splitBatch } = loadPageScript('profile-appearance.js');


test('safe: each bad field falls back alone, good ones are kept, unknown ones dropped', () => {
  const notes = { interests: 'x'.repeat(500) };
  const cases = [
    ['not an object', null, {}],
    ['a text', 'orbit', {}],
    ['an array', ['orbit'], {}],
    ['unknown name style, orbit frame', { nameStyle: 'fancy', frame: 'orbit' }, { frame: 'orbit' }],
    ['upper-case colour', { themeColor: '#ABCDEF', bannerColor: '#a1B2c3' }, { themeColor: '#ABCDEF', bannerColor: '#a1B2c3' }],
    ['three-digit colour', { themeColor: '#abc' }, {}],
    ['colour name', { themeColor: 'teal' }, {}],
    ['colour as a number', { themeColor: 0x123456 }, {}],
    ['colour with more after it', { bannerColor: '#123456;x' }, {}],
    ['every choice', { nameStyle: 'mono', frame: 'bloom', effect: 'dots', nameplate: 'sage' }, { nameStyle: 'mono', frame: 'bloom', effect: 'dots', nameplate: 'sage' }],
    ['unknown plate', { nameplate: 'gold' }, {}],
    ['a number, then seven strings', { widgets: [1, 'a', 'b', 'c', 'd', 'e', 'f', 'g'] }, { widgets: ['a', 'b', 'c', 'd', 'e', 'f'] }],
    ['widgets not a list', { widgets: 'interests' }, {}],
    ['ten wishlist entries of any type', { wishlist: [1, 'b', null, 4, 5, 6, 7, 8, 9, 10] }, { wishlist: [1, 'b', null, 4, 5, 6, 7, 8] }],
    ['widget texts kept as they are', { widgetText: notes }, { widgetText: notes }],
    ['widget texts not an object', { widgetText: 'hi' }, {}],
    ['widget texts as a list', { widgetText: ['hi'] }, {}],
    ['fields outside the record', { email: 'a@b.c', avatar_rev: 3 }, {}],
  ];
  for (const [label, input, changed] of cases) assert.deepEqual(safe(input), { ...DEFAULTS, ...changed }, label);
});

test('safe: every call returns a new record, never the default one shared', () => {
  const first = safe();
  first.widgets.push('mine');
  first.widgetText.mine = 'x';
  assert.deepEqual(safe(), DEFAULTS);
  assert.notEqual(safe(), safe());
});

test('user ids: 36 characters of hexadecimal digits and hyphens, either case', () => {
  const good = ['2f1c9a4e-0b7d-4c1e-9f3a-5d6e7f8a9b0c', '2F1C9A4E-0B7D-4C1E-9F3A-5D6E7F8A9B0C', '-'.repeat(36), 'a'.repeat(36)];
  const bad = ['2f1c9a4e-0b7d-4c1e-9f3a-5d6e7f8a9b0', '2f1c9a4e-0b7d-4c1e-9f3a-5d6e7f8a9b0c0', 'g'.repeat(36), '2f1c9a4e-0b7d-4c1e-9f3a-5d6e7f8a9b0z', '', null, undefined, 42, { id: 'a'.repeat(36) }];
  for (const id of good) assert.equal(isUserId(id), true, id);
  for (const id of bad) assert.equal(isUserId(id), false, String(id));
});

test('batch split: at most 50 ids leave at once, in queue order, the rest wait', () => {
  const ids = Array.from({ length: 120 }, (_, i) => i);
  const sizes = [];
  let rest = ids;
  const sent = [];
  while (rest.length) {
    const [batch, left] = splitBatch(rest);
    sizes.push(batch.length);
    sent.push(...batch);
    rest = left;
  }
  assert.deepEqual(sizes, [50, 50, 20]);
  assert.deepEqual(sent, ids);
  assert.deepEqual(splitBatch([]), [[], []]);
});
