// The watch theater's page-free rules: the clock, the stored sound settings,
// when a share's sound plays and the strip fingerprint.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clockText, readSoundSettings, soundPlays, stripFingerprint } from '../../web/beta/call-src/theater-rules.js';

test('clock text and stored sound settings', () => {
  for (const [ms, text] of [[0, '00:00'], [-5000, '00:00'], [249_999, '04:09'], [3_723_000, '1:02:03'], [36_000_000, '10:00:00'], [undefined, '00:00']]) {
    assert.equal(clockText(ms), text, String(ms));
  }
  for (const [stored, settings] of [
    [null, { volume: 100, muted: false }],
    ['not json', { volume: 100, muted: false }],
    ['{"volume":37.6,"muted":1}', { volume: 38, muted: true }],
    ['{"volume":"40"}', { volume: 100, muted: false }],
    ['{"volume":250}', { volume: 100, muted: false }],
    ['{"volume":-3,"muted":false}', { volume: 0, muted: false }],
    ['[1,2]', { volume: 100, muted: false }],
  ]) assert.deepEqual(readSoundSettings(stored), settings, String(stored));
});

test('sound plays only for the chosen, live share of someone else while the user hears', () => {
  const live = { readyState: 'live', muted: false };
  const chosen = { audioTrack: live };
  const settings = { volume: 60, muted: false };
  assert.equal(soundPlays(chosen, chosen, { deafened: false, settings }), true);
  const other = { audioTrack: live };
  for (const [label, stream, context] of [
    ['own share', { ...chosen, mine: true }, { deafened: false, settings }],
    ['deafened', chosen, { deafened: true, settings }],
    ['muted settings', chosen, { deafened: false, settings: { volume: 60, muted: true } }],
    ['volume 0', chosen, { deafened: false, settings: { volume: 0, muted: false } }],
    ['ended track', { audioTrack: { readyState: 'ended', muted: false } }, { deafened: false, settings }],
    ['muted track', { audioTrack: { readyState: 'live', muted: true } }, { deafened: false, settings }],
  ]) assert.equal(soundPlays(stream, stream, context), false, label);
  assert.equal(soundPlays(other, chosen, { deafened: false, settings }), false, 'a share that is not the chosen one');

  const a = [{ key: 'p1', name: 'Ann', label: 'Game', startedAt: 5, media: { srcObject: {} } }, { key: 'member:u2', name: 'Ben' }];
  assert.equal(stripFingerprint(a), stripFingerprint(a.map((e) => ({ ...e }))));
  assert.notEqual(stripFingerprint(a), stripFingerprint([{ ...a[0], media: { srcObject: null } }, a[1]]), 'a source arriving changes it');
  assert.notEqual(stripFingerprint(a), stripFingerprint([a[0], { ...a[1], muted: true }]));
  // The same person back after a reconnect, under a new peer id: the tile must carry the new voice key.
  const person = { key: 'member:u2', id: 'u2', name: 'Ben', signalKey: 'peer-1' };
  assert.notEqual(stripFingerprint([person]), stripFingerprint([{ ...person, signalKey: 'peer-2' }]));
});
