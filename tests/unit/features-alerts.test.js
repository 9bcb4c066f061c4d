// The new-message alert decision, run without a browser: which load may
// alert, which messages count as new, the mention rule and the notification
// texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadFeatures } from './features-load.js';

const features = loadFeatures();

const message = (id, sender = 'ann', body = `message ${id}`) => ({ id, sender_id: sender, display_name: 'Ann', body });
const ids = (...list) => new Set(list);

// A background load that brings m3 from Ann into a conversation whose last
// load held m1 and m2, while the window is behind another one.
const base = {
  previous: ids('m1', 'm2'),
  messages: [message('m1'), message('m2'), message('m3')],
  force: false,
  me: { id: 'me', handle: 'Bob_1', status: 'available' },
  space: { id: 's1', default_notifications: 'all' },
  muted: new Set(),
  alertsOn: true,
  focused: false,
};
const subject = (changes) => features.alertSubject({ ...base, ...changes })?.id ?? null;

test('which loads alert, and for which message', () => {
  const cases = [
    ['a new message in the background', {}, 'm3'],
    ['the first load of a conversation', { previous: undefined }, null],
    ['a forced load', { force: true }, null],
    ['busy presence', { me: { ...base.me, status: 'busy' } }, null],
    ['alerts switched off', { alertsOn: false }, null],
    ['the server muted on this device', { muted: new Set(['s1']) }, null],
    ['another server muted', { muted: new Set(['s2']) }, 'm3'],
    ['the window focused and visible', { focused: true }, null],
    ['the own message from another device', { messages: [message('m1'), message('m2'), message('m3', 'me')] }, null],
    ['two new messages: the later one', { messages: [message('m1'), message('m2'), message('m3'), message('m4', 'cy')] }, 'm4'],
    ['an empty conversation getting its first message', { previous: ids(), messages: [message('m1')] }, 'm1'],
    ['a group conversation (no server)', { space: null, muted: new Set(['s1']) }, 'm3'],
    ['nothing new', { messages: [message('m1'), message('m2')] }, null],
  ];
  for (const [name, changes, expected] of cases) assert.equal(subject(changes), expected, name);
});

test('a delete that lets an older message into the loaded window raises no alert for it', () => {
  // The window held m2..m4; m3 was deleted and m1 slid in at the top.
  const shifted = { previous: ids('m2', 'm3', 'm4'), messages: [message('m1'), message('m2'), message('m4')] };
  assert.equal(subject(shifted), null);
  assert.deepEqual(features.arrivals(shifted.previous, shifted.messages, 'me', null), []);

  // The same load with a real new message at the end alerts for that one only.
  const withNew = { ...shifted, messages: [...shifted.messages, message('m5')] };
  assert.deepEqual(features.arrivals(withNew.previous, withNew.messages, 'me', null).map((m) => m.id), ['m5']);
  assert.equal(subject(withNew), 'm5');

  // The newest known message deleted while a new one arrives.
  assert.equal(subject({ previous: ids('m1', 'm2'), messages: [message('m1'), message('m3')] }), 'm3');
});

test('mentions: "@" and the own handle as a word of its own, in any letter case', () => {
  const cases = [
    ['@bob_1 lunch?', true],
    ['Lunch, @BOB_1!', true],
    ['(@Bob_1)', true],
    ["@bob_1's turn", true],
    ['line one\n@bob_1', true],
    ['write to bob_1@example.com', false],
    ['@bob_12 is someone else', false],
    ['@@bob_1', false],
    ['bob_1', false],
    ['', false],
  ];
  for (const [body, expected] of cases) assert.equal(features.mentions(body, 'Bob_1'), expected, body);
  assert.equal(features.mentions('@ anyone', ''), false);
});

test('a server set to mentions alerts only for messages that mention the viewer', () => {
  const space = { id: 's1', default_notifications: 'mentions' };
  const plain = [message('m1'), message('m2'), message('m3')];
  const mentioning = [message('m1'), message('m2'), message('m3', 'ann', 'ping @bob_1.'), message('m4')];
  assert.equal(subject({ space, messages: plain }), null);
  // The mention is the newest new message that counts, though m4 came later.
  assert.equal(subject({ space, messages: mentioning }), 'm3');
});

test('notification texts: sender and conversation, body cut to 120 characters, one tag per conversation', () => {
  const long = { ...message('m9'), display_name: 'Ann <b>', body: 'x'.repeat(130) };
  assert.deepEqual(features.notificationFor(long, { type: 'channel', id: 'c1', name: 'general' }), {
    title: 'Ann <b> in general',
    body: 'x'.repeat(120),
    tag: 'velmo-channel:c1',
  });
  assert.equal(features.notificationFor(long, { type: 'group', id: 'g1', name: 'Crew' }).tag, 'velmo-group:g1');
});
