// Navigation and conversation rules that need no page: the channel list's
// headings, the server header's kind line, rail icons, and the composer's
// send key, open state and drafts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { canSendIn, isSendKey } from '../../web/beta/free-src/conversation-rules.js';
import { createDrafts } from '../../web/beta/free-src/drafts.js';
import { channelListEntries, railIcon, roomKey, spaceKindLabel } from '../../web/beta/free-src/navigation-rules.js';

const listed = (channels) =>
  channelListEntries(channels).map((entry) => (entry.heading ? `[${entry.heading}]` : entry.channel.name));

test('channel headings: a category is written again only after another category', () => {
  const cases = [
    [[['a', 'X'], ['b', ''], ['c', 'X']], ['[X]', 'a', 'b', 'c']],
    [[['a', 'X'], ['b', 'Y'], ['c', 'X']], ['[X]', 'a', '[Y]', 'b', '[X]', 'c']],
    [[['a', ''], ['b', null], ['c', undefined]], ['a', 'b', 'c']],
    [[['a', 'X'], ['b', 'X']], ['[X]', 'a', 'b']],
    [[], []],
  ];
  for (const [channels, expected] of cases) {
    const records = channels.map(([name, category_name]) => ({ name, category_name }));
    assert.deepEqual(listed(records), expected, JSON.stringify(channels));
  }
  assert.deepEqual(channelListEntries(undefined), []);
});

test('server header kind line', () => {
  assert.equal(spaceKindLabel(null), 'YOUR CONVERSATIONS');
  assert.equal(spaceKindLabel({ kind: 'gaming' }), 'GAMING SPACE');
  for (const kind of ['team', 'Gaming', '', undefined]) assert.equal(spaceKindLabel({ kind }), 'TEAM SPACE', String(kind));
});

test('rail icons: only image data addresses are shown', () => {
  assert.equal(railIcon({ icon_data: 'data:image/png;base64,iVBORw0KGgo=' }), 'data:image/png;base64,iVBORw0KGgo=');
  for (const icon_data of ['', null, undefined, 'javascript:alert(1)', 'https://example.com/x.png', 'data:text/html,<b>x</b>', 42]) {
    assert.equal(railIcon({ icon_data }), null, String(icon_data));
  }
});

test('send key: plain Enter only, never while an input method composes', () => {
  const cases = [
    [{ key: 'Enter' }, true],
    [{ key: 'Enter', shiftKey: true }, false],
    [{ key: 'Enter', isComposing: true }, false],
    [{ key: 'Enter', keyCode: 229 }, false],
    [{ key: 'a' }, false],
    [{ key: 'Enter', ctrlKey: true }, true],
  ];
  for (const [event, expected] of cases) assert.equal(isSendKey(event), expected, JSON.stringify(event));
});

test('composer open state follows can_send; absent counts as allowed', () => {
  assert.equal(canSendIn(null), false);
  assert.equal(canSendIn({ can_send: false }), false);
  assert.equal(canSendIn({ can_send: true }), true);
  assert.equal(canSendIn({}), true);
});

test('drafts: each conversation gets its own text back; blank ones are not kept, nor do they outlive the account', () => {
  const general = roomKey({ type: 'channel', id: 'c1' });
  const direct = roomKey({ type: 'group', id: 'c1' });
  assert.notEqual(general, direct);
  const drafts = createDrafts();
  assert.equal(drafts.follow(general, ''), '');
  assert.equal(drafts.follow(general, 'typing'), null, 'the same conversation leaves the field alone');
  assert.equal(drafts.follow(direct, 'for everyone'), '');
  assert.equal(drafts.follow(general, '   '), 'for everyone');
  assert.equal(drafts.follow(direct, 'for everyone'), '', 'a blank draft is dropped');
  assert.equal(drafts.follow(null, ''), '');
  drafts.clear();
  assert.equal(drafts.follow(general, ''), '');
});

test('drafts: a send that finished after the user moved on ends its draft, unless it was written on', () => {
  const general = roomKey({ type: 'channel', id: 'c1' });
  const direct = roomKey({ type: 'group', id: 'd1' });
  const cases = [
    [' sent text ', 'sent text', ''],
    ['sent text, and more', 'sent text', 'sent text, and more'],
  ];
  for (const [written, sent, left] of cases) {
    const drafts = createDrafts();
    drafts.follow(general, '');
    drafts.follow(direct, written);
    drafts.sent(general, sent);
    assert.equal(drafts.follow(general, ''), left, written);
  }
});
