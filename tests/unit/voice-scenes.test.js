// The scene rules without a page: seats that stay put, voice and seat keys,
// the summary and state texts, and fitting a picture into its area.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { assignSeats, voiceKey, seatKey, summaryText, stateText, fitBox, getScene } from '../../web/beta/call-src/scenes.js';

const people = (...ids) => ids.map((id) => ({ id, name: id.toUpperCase() }));

test('seats: lowest free seat for newcomers, kept while present, per room, at most ten', () => {
  const room = new Map();
  assert.deepEqual(assignSeats(room, people('a', 'b', 'c')), [0, 1, 2]);
  assert.deepEqual(assignSeats(room, people('a', 'c', 'd')), [0, 2, 1], 'B left; D takes seat 1, A and C keep theirs');
  assert.deepEqual(assignSeats(room, people('d', 'c', 'a', 'e')), [1, 2, 0, 3], 'order of the list does not move anyone');
  // A rebuilt peer connection gives a new peer id but the same user id.
  const keyed = new Map();
  assignSeats(keyed, [{ id: 'u1', signalKey: 'peer-1' }, { id: 'u2', signalKey: 'peer-2' }]);
  assert.deepEqual(assignSeats(keyed, [{ id: 'u2', signalKey: 'peer-9' }, { id: 'u1', signalKey: 'peer-8' }]), [1, 0]);

  const other = new Map();
  assert.deepEqual(assignSeats(other, people('d')), [0], 'another room keeps its own map');
  assert.equal(room.get('d'), 1);

  const crowd = people(...'abcdefghijkl');
  const seats = assignSeats(new Map(), crowd);
  assert.deepEqual(seats, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], 'only the first ten are seated');
});

test('keys, texts and picture fitting', () => {
  for (const [person, voice, seat] of [
    [{ id: 'u1', signalKey: 'p1' }, 'p1', 'u1'],
    [{ id: 'u1', me: true, signalKey: 'self' }, 'self', 'u1'],
    [{ me: true }, 'self', 'self'],
    [{ id: 'u2' }, 'u2', 'u2'],
    [{ name: 'Nobody' }, '', 'Nobody'],
  ]) {
    assert.equal(voiceKey(person), voice, JSON.stringify(person));
    assert.equal(seatKey(person), seat, JSON.stringify(person));
  }
  assert.equal(summaryText({ joined: false }, 3), '3/10 in voice');
  assert.equal(summaryText({ joined: true, connected: true }, 12), 'Connected · 10/10 in voice');
  assert.equal(summaryText({ joined: true, connected: false }, 0), 'Connecting · 0/10 in voice');
  assert.equal(stateText({ speaking: true, muted: false, key: 'self' }), 'Speaking');
  assert.equal(stateText({ muted: true, streaming: true }), 'Muted');
  assert.equal(stateText({ streaming: true, key: 'self' }), 'Streaming');
  assert.equal(stateText({ key: 'self' }), 'You');
  assert.equal(stateText({ key: 'p1' }), 'In voice');

  assert.deepEqual(fitBox(1000, 1000, 900 / 563), { width: 1000, height: 563 / 0.9 });
  const wide = fitBox(2000, 400, 1690 / 931);
  assert.ok(Math.abs(wide.height - 400) < 1e-9 && Math.abs(wide.width - (400 * 1690) / 931) < 1e-9, 'letterboxed by height');
  assert.equal(getScene('classic'), null);
  assert.deepEqual(getScene('office').positions[8], [20, 72]);
  getScene('office').positions[0][0] = 99;
  assert.deepEqual(getScene('office').positions[0], [36, 29], 'callers get a copy');
});
