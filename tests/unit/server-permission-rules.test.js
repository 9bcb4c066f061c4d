// Role, rank, moderation and override rules of the settings console.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  auditDetails, auditTitle, handleMatches, isManageable, overrideMasks, overrideState, positionBounds, roleLocked, roleNamesOf, roleSubline,
} from '../../web/beta/server-admin-src/permission-rules.js';

// Bits deliberately unlike any fixed table: the client must read them.
const keys = { ban: 2, kick: 1, view: 64, mystery: 8, send: 128, connect: 256, manageMessages: 16 };

test('role sublines follow the key order of the snapshot; unknown keys keep an empty label', () => {
  assert.equal(roleSubline({ position: 10, permissions: 3 }, keys), 'Hierarchy 10 · Ban members, Kick members');
  assert.equal(roleSubline({ position: 2, permissions: 8 }, keys), 'Hierarchy 2 · ');
  assert.equal(roleSubline({ position: 2, permissions: 0 }, keys), 'Hierarchy 2 · ');
});

test('position bounds, ranks and who may be managed', () => {
  assert.deepEqual(positionBounds(1000000), { min: 1, max: 999, initial: 10 });
  assert.deepEqual(positionBounds(5), { min: 1, max: 4, initial: 4 });
  assert.deepEqual(positionBounds(1), { min: 1, max: 0, initial: 0 });
  const roles = [{ id: 'a', name: 'A', position: 5, permissions: 1 }, { id: 'b', name: 'B', position: 2, permissions: 2 }];
  const actor = { rank: 5, bits: 1 };
  const cases = [
    [{ id: 'me', role: 'member', role_ids: ['b'] }, false, 'the user'],
    [{ id: 'o', role: 'owner', role_ids: [] }, false, 'the owner'],
    [{ id: 'x', role: 'member', role_ids: ['a'] }, false, 'equal rank'],
    [{ id: 'y', role: 'member', role_ids: ['b', 'gone'] }, true, 'lower rank'],
    [{ id: 'z', role: 'admin', role_ids: [] }, false, 'an administrator'],
  ];
  for (const [member, expected, label] of cases) assert.equal(isManageable(member, actor, roles, 'me'), expected, label);
  assert.deepEqual(roleNamesOf({ role_ids: ['gone', 'b', 'a'] }, roles), ['B', 'A']);
  assert.deepEqual(roles.map((r) => roleLocked(r, actor)), [true, true]);
  assert.equal(roleLocked({ position: 1, permissions: 1 }, actor), false);
});

test('kick and ban take one leading "@", case counting', () => {
  const table = [['bob', true], ['@bob', true], ['@@bob', false], ['BOB', false], [' bob', false]];
  for (const [typed, ok] of table) assert.equal(handleMatches(typed, 'bob'), ok, typed);
});

test('audit details: only a JSON object counts, anything else is {}', () => {
  const table = [['{"name":"x"}', { name: 'x' }], ['null', {}], ['not json', {}], ['[1,2]', {}], ['"text"', {}], [undefined, {}], ['7', {}]];
  for (const [text, expected] of table) assert.deepEqual(auditDetails(text), expected, String(text));
  assert.equal(auditTitle('channel.permissions.update'), 'channel · permissions · update');
});

test('override editor: allow wins when both bits are set; a save keeps the keys it does not show', () => {
  assert.equal(overrideState({ allow_bits: 64, deny_bits: 64 }, 64), 'allow');
  assert.equal(overrideState({ allow_bits: 0, deny_bits: 64 }, 64), 'deny');
  assert.equal(overrideState(null, 64), 'inherit');
  const existing = { allow_bits: 16 | 64, deny_bits: 128 };
  assert.deepEqual(overrideMasks(existing, [{ bit: 64, state: 'inherit' }, { bit: 256, state: 'deny' }]), { allow: 16, deny: 128 | 256 });
  assert.deepEqual(overrideMasks(null, [{ bit: 64, state: 'inherit' }, { bit: 128, state: 'inherit' }]), { allow: 0, deny: 0 });
});
