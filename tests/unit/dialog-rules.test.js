// What the core dialogs make of typed text: channel names, member handle
// lists; and who may create channels or invite, and where an invite goes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  canManageChannels,
  channelNameFromInput,
  inviteTarget,
  isStaffRole,
  memberHandles,
} from '../../web/beta/free-src/dialog-rules.js';

test('channel names: lower case, trimmed, other characters become "-"', () => {
  const cases = [
    ['Release Notes 2.0', 'release-notes-2-0'],
    ['Project Updates', 'project-updates'],
    ['  general  ', 'general'],
    ['already-fine-9', 'already-fine-9'],
    ['Café', 'caf-'],
    ['a😀b', 'a-b'],
    ['<img src=x>', '-img-src-x-'],
    ['', ''],
  ];
  for (const [typed, sent] of cases) assert.equal(channelNameFromInput(typed), sent, typed);
});

test('member handles: split at commas, trimmed, one "@" dropped, empties removed', () => {
  const cases = [
    [' @bob, ,carol ', ['bob', 'carol']],
    ['@@dave', ['@dave']],
    ['@, ,', []],
    ['erin,frank,', ['erin', 'frank']],
    ['', []],
  ];
  for (const [typed, sent] of cases) assert.deepEqual(memberHandles(typed), sent, typed);
});

test('channel management: the permission or a staff role', () => {
  assert.equal(canManageChannels({ role: 'member', permissions: { manageChannels: true } }), true);
  assert.equal(canManageChannels({ role: 'owner', permissions: {} }), true);
  assert.equal(canManageChannels({ role: 'admin' }), true);
  assert.equal(canManageChannels({ role: 'member', permissions: { manageChannels: false } }), false);
  assert.equal(canManageChannels({ role: 'moderator', permissions: { manageChannels: 'yes' } }), false);
  assert.equal(isStaffRole('Owner'), false);
});

test('invite target: the open group, else the selected server', () => {
  const space = { id: 's/1', role: 'owner', name: 'Night Owl Club' };
  const group = { type: 'group', id: 'g 1', role: 'member', name: 'Crew' };
  const channel = { type: 'channel', id: 'c1', role: undefined, name: 'general' };
  assert.deepEqual(inviteTarget({ room: channel, space }), { record: space, path: '/v1/spaces/s%2F1/invite' });
  assert.deepEqual(inviteTarget({ room: group, space: null }), { record: group, path: '/v1/groups/g%201/invite' });
  assert.deepEqual(inviteTarget({ room: null, space }), { record: space, path: '/v1/spaces/s%2F1/invite' });
  assert.equal(inviteTarget({ room: null, space: null }), null);
});
