// Pure helpers of the core: picture initials and the feed fingerprint.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { feedFingerprint } from '../../web/beta/free-src/feed-fingerprint.js';
import { initials, time } from '../../web/beta/free-src/text.js';

test('initials: first letters of the first two words, upper-cased', () => {
  const cases = [
    ['Night Owl Club', 'NO'],
    ['  ada   lovelace  ', 'AL'],
    ['plato', 'P'],
    ['', ''],
    ['   ', ''],
    [null, ''],
    [undefined, ''],
    [42, '4'],
    ['élan vital', 'ÉV'],
    ['😀 smile', '😀S'],
    ['\u202Eevil \u2067name', 'EN'],
    ['\u202E', ''],
  ];
  for (const [input, expected] of cases) assert.equal(initials(input), expected, JSON.stringify(input));
});

test('time: Unix seconds as a local hour and two-digit minute, without seconds', () => {
  const zone = process.env.TZ;
  process.env.TZ = 'UTC';
  try {
    assert.match(time(1_700_000_000), /^(10:13[\s\u202f]PM|22:13)$/);
    assert.match(time(1_700_000_000 - 22 * 3600 - 10 * 60), /^(12:03[\s\u202f]AM|0?0:03)$/);
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
});

const base = {
  id: 'm1',
  sender_id: 'u1',
  display_name: 'Ada',
  body: 'hello',
  edited_at: null,
  avatar_rev: 1,
  reply_to: null,
  attachment: { id: 'a1', filename: 'x.png' },
  reactions: [{ emoji: '👍', count: 1, mine: false }],
  can_delete: true,
  can_edit: true,
};

test('the fingerprint changes with what a redraw shows, not with display names', () => {
  const before = feedFingerprint([base]);
  const changes = {
    body: { body: 'hello!' },
    edit: { edited_at: 1700000000 },
    avatar: { avatar_rev: 2 },
    reply: { reply_to: 'm0' },
    attachment: { attachment: { id: 'a2', filename: 'x.png' } },
    reaction: { reactions: [{ emoji: '👍', count: 2, mine: true }] },
    rights: { can_edit: false },
  };
  for (const [name, change] of Object.entries(changes)) {
    assert.notEqual(feedFingerprint([{ ...base, ...change }]), before, name);
  }
  assert.equal(feedFingerprint([{ ...base, display_name: 'Ada L.', attachment: { id: 'a1', filename: 'y.png' } }]), before);
  assert.notEqual(feedFingerprint([base, { ...base, id: 'm2' }]), feedFingerprint([{ ...base, id: 'm2' }, base]), 'order');
});

test('absent fields count as null; an empty or missing list is stable', () => {
  const { attachment, edited_at, ...sparse } = base;
  assert.equal(feedFingerprint([sparse]), feedFingerprint([{ ...sparse, attachment: null, edited_at: null }]));
  assert.equal(feedFingerprint([]), '[]');
  assert.equal(feedFingerprint(undefined), '[]');
});
