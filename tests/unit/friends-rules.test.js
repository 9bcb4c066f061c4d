// The friends scripts' page-free rules: when a refresh loads, usernames as
// typed, letters, paths, where the floating panels go, and relation texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanHandle, friendPaths, friendPresence, pickerPlacement, popoverPlacement, relationText, sharedChip, shouldLoad, twoLetters,
} from '../../web/beta/friends-src/rules.js';

test('a refresh loads when signed in with nothing in flight, forced or once the data are 15 s old', () => {
  const base = { signedIn: true, inFlight: false, force: false, lastLoad: 100_000 };
  const cases = [
    [{ now: 116_000 }, true],
    [{ now: 110_000 }, false],
    [{ now: 115_000 }, true],
    [{ now: 101_000, force: true }, true],
    [{ now: 200_000, inFlight: true }, false],
    [{ now: 200_000, inFlight: true, force: true }, false],
    [{ now: 200_000, signedIn: false, force: true }, false],
    [{ now: 5_000, lastLoad: 0 }, false],
    [{ now: Date.now(), lastLoad: 0 }, true],
  ];
  for (const [change, expected] of cases) assert.equal(shouldLoad({ ...base, ...change }), expected, JSON.stringify(change));
});

test('usernames lose blanks around them and one leading "@"; letters skip format characters', () => {
  assert.deepEqual(['@@bob', '  @bob ', 'bob', ' bob@', '@'].map(cleanHandle), ['@bob', 'bob', 'bob', 'bob@', '']);
  assert.deepEqual(['ada lovelace', '', '\u202Eevil', '😀x'].map(twoLetters), ['AD', '?', 'EV', '😀X']);
});

test('ids go into paths encoded, so none can leave its route', () => {
  assert.equal(friendPaths.accept('../x'), '/v1/friends/requests/..%2Fx');
  assert.equal(friendPaths.cancel('a/b?c'), '/v1/friends/outgoing/a%2Fb%3Fc');
  // "/v1/friends/.." would reach "/v1/": no encoding of it survives the URL parser.
  assert.throws(() => friendPaths.remove('..'), /Invalid id/);
  assert.equal(friendPaths.picture('x/../y', 'avatar'), '/v1/media/user/x%2F..%2Fy/avatar');
});

test('the pop-over sits above its trigger inside the window; the picker under the + button', () => {
  assert.deepEqual(popoverPlacement({ left: 5, top: 100 }, 300, 700), { width: 276, left: 12, bottom: 608, maxHeight: 140 });
  assert.deepEqual(popoverPlacement({ left: 900, top: 600 }, 1000, 700), { width: 318, left: 670, bottom: 108, maxHeight: 578 });
  assert.deepEqual(pickerPlacement({ left: 200, bottom: 100 }, 1200, 800), { width: 334, left: 184, top: 108, maxHeight: 682 });
  assert.deepEqual(pickerPlacement({ left: 5, bottom: 700 }, 300, 760), { width: 280, left: 10, top: 535, maxHeight: 215 });
});

test('relation texts and the shared-server chip count servers in the singular and plural', () => {
  const cases = [
    [{ relationship: 'friend', shared_servers: 3 }, 'Friends'],
    [{ relationship: 'incoming' }, 'Request received'],
    [{ relationship: 'outgoing' }, 'Request sent'],
    [{ relationship: 'none', shared_servers: 1 }, '1 shared server'],
    [{ relationship: 'none', shared_servers: 3 }, '3 shared servers'],
    [{ relationship: 'blocked', shared_servers: 0 }, 'Velmo member'],
  ];
  for (const [person, text] of cases) assert.equal(relationText(person), text);
  assert.deepEqual([0, 1, 3].map(sharedChip), [null, '♧ 1 shared server', '♧ 3 shared servers']);
  assert.deepEqual([undefined, 'away', 'gone'].map(friendPresence), ['invisible', 'away', 'invisible']);
});
