// Profile Studio rules: widget keys as data, the text limits, the widget and
// wishlist additions, the working copy of a stored style, and what counts as
// an unsaved change.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  addWidget,
  addWishlistItem,
  cardColours,
  checkDisplayName,
  cutText,
  hasUnsavedChanges,
  initials,
  missingWidgets,
  setWidgetText,
  widgetLabel,
  widgetPlaceholder,
  widgetText,
  workingStyle,
} from '../../web/beta/profile-studio-src/rules.js';

const style = (fields = {}) => ({ widgets: ['interests', 'favoriteGame'], widgetText: {}, wishlist: [], ...fields });

test('stored widget keys are data: inherited names are unknown widgets with no text', () => {
  const stored = style({ widgetText: { interests: 'Chess' } });
  const cases = [
    ['interests', 'Interests', 'Share your interests', 'Chess'],
    ['about', 'About me', 'Tell people about yourself', ''],
    ['constructor', 'constructor', 'Add details', ''],
    ['toString', 'toString', 'Add details', ''],
    ['__proto__', '__proto__', 'Add details', ''],
  ];
  for (const [key, label, placeholder, text] of cases) {
    assert.deepEqual([widgetLabel(key), widgetPlaceholder(key, ''), widgetText(stored, key)], [label, placeholder, text], key);
  }
  assert.equal(widgetPlaceholder('about', 'I like trains'), 'I like trains');
  assert.equal(widgetText(style({ widgetText: { quote: 42 } }), 'quote'), '');
});

test('texts are cut to the limit in UTF-16 units, never inside a surrogate pair', () => {
  assert.equal(cutText('x'.repeat(200), 140).length, 140);
  assert.equal(cutText(`${'x'.repeat(63)}😀`, 64), 'x'.repeat(63));
  assert.equal(cutText('short', 64), 'short');
  assert.equal(cutText(null, 64), '');
});

test('display names are trimmed and must hold 1 to 48 characters', () => {
  assert.equal(checkDisplayName('  Alice  '), 'Alice');
  assert.equal(checkDisplayName(` ${'n'.repeat(48)} `), 'n'.repeat(48));
  for (const bad of ['    ', 'n'.repeat(49), undefined]) {
    assert.throws(() => checkDisplayName(bad), { message: 'Enter a display name of 1–48 characters' });
  }
});

test('widgets: a cancelled prompt changes nothing, six is the limit, known keys only, once each', () => {
  const board = style();
  assert.equal(setWidgetText(board, 'interests', null), false);
  assert.deepEqual(board.widgetText, {});
  assert.equal(setWidgetText(board, 'interests', 'y'.repeat(200)), true);
  assert.equal(board.widgetText.interests.length, 140);

  assert.equal(addWidget(board, 'quote'), null);
  assert.equal(addWidget(board, 'quote'), null);
  assert.equal(addWidget(board, 'constructor'), null);
  assert.deepEqual(board.widgets, ['interests', 'favoriteGame', 'quote']);

  const full = style({ widgets: ['interests', 'favoriteGame', 'quote', 'links', 'about', 'mystery'] });
  assert.deepEqual(missingWidgets(full), ['games']);
  assert.equal(addWidget(full, 'games'), 'You can add up to six widgets');
  assert.equal(full.widgets.length, 6);
});

test('wishlist: blank answers add nothing, long ones are cut to 64, eight at most', () => {
  const list = style();
  assert.equal(addWishlistItem(list, '   '), false);
  assert.equal(addWishlistItem(list, null), false);
  assert.equal(addWishlistItem(list, `  ${'w'.repeat(70)}  `), true);
  assert.deepEqual(list.wishlist, ['w'.repeat(64)]);
  for (let item = 0; item < 7; item += 1) addWishlistItem(list, `item ${item}`);
  assert.equal(list.wishlist.length, 8);
  assert.equal(addWishlistItem(list, 'ninth'), false);
  assert.equal(list.wishlist.length, 8);
});

test('the working copy holds only texts within their limits and leaves the stored record alone', () => {
  const stored = style({ widgetText: { interests: 'z'.repeat(150), links: { url: 'x' } }, wishlist: [7, '  kite ', '', null] });
  const working = workingStyle(stored);
  assert.deepEqual(working.widgetText, { interests: 'z'.repeat(140) });
  assert.deepEqual(working.wishlist, ['7', 'kite']);
  assert.equal(stored.widgetText.interests.length, 150);
});

test('unsaved changes: a style edit or a pending picture counts, nothing else does', () => {
  const working = style();
  const baseline = JSON.stringify(working);
  assert.equal(hasUnsavedChanges(working, baseline, {}), false);
  assert.equal(hasUnsavedChanges(working, baseline, { avatar: null }), true);
  working.frame = 'orbit';
  assert.equal(hasUnsavedChanges(working, baseline, {}), true);
});

test('card colours take only real colours; initials skip direction controls', () => {
  assert.deepEqual(cardColours({ bannerColor: '#ABCDEF', themeColor: 'red' }), { banner: '#ABCDEF', theme: '#1e3535' });
  assert.deepEqual(cardColours(undefined), { banner: '#497f75', theme: '#1e3535' });
  assert.equal(initials('\u202Ebob'), 'BO');
  assert.equal(initials(''), '');
});
