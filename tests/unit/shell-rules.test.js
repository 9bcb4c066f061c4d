// Rules of the shell chrome and the details drawer that need no page: the
// greeting's name, the drawer's fingerprint and lists, and its quick actions.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { greetingName, badgeLetters } from '../../web/beta/shell-src/shell-rules.js';
import { keyFor, quickActions, recentFiles, savedMessages, selectionKind } from '../../web/beta/context-details-src/details-rules.js';

test('the greeting uses the first word of the display name, else "friend"', () => {
  const cases = [
    ['Alice Smith', 'Alice'],
    ['  Bob  ', 'Bob'],
    ['Cher', 'Cher'],
    ['', 'friend'],
    ['   ', 'friend'],
    [null, 'friend'],
    ['\u202e', 'friend'],
  ];
  for (const [name, expected] of cases) assert.equal(greetingName(name), expected, JSON.stringify(name));
  assert.equal(badgeLetters('🎮game'), '🎮G');
});

const message = (id, extra = {}) => ({ id, body: `body ${id}`, edited_at: null, attachment: null, ...extra });

test('the fingerprint changes with an edit, an attachment, a bookmark, and nothing else', () => {
  const state = { space: { id: 's', name: 'S', description: '' }, room: { id: 'r', type: 'channel', topic: '' }, feed: [message('a'), message('b')] };
  const base = keyFor(state, '[]');
  assert.equal(keyFor({ ...state, feed: [message('a'), message('b')] }, '[]'), base);
  const changes = [
    keyFor({ ...state, feed: [message('a'), message('b', { edited_at: 5 })] }, '[]'),
    keyFor({ ...state, feed: [message('a'), message('b', { attachment: { id: 'f1' } })] }, '[]'),
    keyFor({ ...state, feed: [message('a'), message('b', { body: 'other length' })] }, '[]'),
    keyFor(state, '["a"]'),
    keyFor({ ...state, room: { ...state.room, topic: 'new' } }, '[]'),
  ];
  for (const key of changes) assert.notEqual(key, base);
  // Only the last 60 messages count.
  const long = Array.from({ length: 61 }, (_, at) => message(String(at)));
  assert.equal(keyFor({ ...state, feed: long }, ''), keyFor({ ...state, feed: [{ id: 'x' }, ...long.slice(1)] }, ''));
});

test('files and saved messages list the six newest loaded ones, newest first', () => {
  const feed = Array.from({ length: 9 }, (_, at) => message(`m${at}`, at >= 2 ? { attachment: { id: `f${at}` } } : {}));
  assert.deepEqual(recentFiles(feed).map((entry) => entry.id), ['m8', 'm7', 'm6', 'm5', 'm4', 'm3']);
  assert.deepEqual(savedMessages(feed, ['m1', 'gone', 'm5']).map((entry) => entry.id), ['m5', 'm1']);
});

test('quick actions follow the selection and the viewer\'s rights', () => {
  const space = (role, permissions = {}) => ({ id: 's', role, permissions });
  const cases = [
    [{ space: space('owner'), room: null }, ['members', 'invite', 'settings', 'notifications']],
    [{ space: space('member'), room: { type: 'channel' } }, ['members', 'notifications']],
    [{ space: space('member', { manageInvites: true }), room: { type: 'channel' } }, ['members', 'invite', 'notifications']],
    [{ space: space('member', { manageServer: true }), room: null }, ['members', 'settings', 'notifications']],
    [{ space: null, room: { type: 'group', is_direct: true, other_handle: 'bob' } }, ['profile', 'notifications']],
    [{ space: null, room: { type: 'group', is_direct: false } }, ['group', 'notifications']],
    [{ space: null, room: null }, []],
  ];
  for (const [state, expected] of cases) assert.deepEqual(quickActions(selectionKind(state), state), expected, JSON.stringify(state));
});
