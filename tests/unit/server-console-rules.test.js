// Settings console and member panel rules that need no page: layout
// sections, moves, the panel's preference, count, search and groups, and
// who ends the panel's picture addresses.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { layoutSections, movedIds } from '../../web/beta/server-admin-src/console-rules.js';
import { createMemberPictures } from '../../web/beta/server-members-src/member-pictures.js';
import { countLabel, matchesSearch, memberGroups, readPreference, roleBadge } from '../../web/beta/server-members-src/panel-rules.js';

const snapshot = {
  categories: [{ id: 'c1', name: 'One' }, { id: 'c2', name: 'Empty' }],
  channels: [
    { id: 'a', category_id: 'c1' }, { id: 'x', category_id: '' }, { id: 'b', category_id: 'c1' }, { id: 'y', category_id: 'gone' },
  ],
  voice: [{ id: 'v', category_id: 'c1' }],
};

test('sections: categories in order, then Uncategorized (unknown categories too); empty ones left out', () => {
  const sections = layoutSections(snapshot).map((s) => [s.name, s.channels.map((c) => c.id), s.voice.map((v) => v.id)]);
  assert.deepEqual(sections, [['One', ['a', 'b'], ['v']], ['Uncategorized', ['x', 'y'], []]]);
  assert.deepEqual(layoutSections({}), []);
});

test('moves swap with the nearest sibling and list every id; at an end nothing is sent', () => {
  const { channels } = snapshot;
  const crew = channels.filter((c) => c.category_id === 'c1');
  const cases = [
    [channels[2], -1, crew, ['b', 'x', 'a', 'y']],
    [channels[0], 1, crew, ['b', 'x', 'a', 'y']],
    [channels[0], -1, crew, null],
    [channels[2], 1, crew, null],
    [channels[1], 1, undefined, ['a', 'b', 'x', 'y']],
    [channels[3], 1, undefined, null],
  ];
  for (const [entry, direction, siblings, expected] of cases) {
    assert.deepEqual(movedIds(channels, entry, direction, siblings), expected, `${entry.id} ${direction}`);
  }
});

test('member panel: preference, count, search and groups', () => {
  const storage = (value) => ({ getItem: () => value });
  assert.deepEqual(['true', 'false', 'yes', null].map((v) => readPreference(storage(v))), [true, false, null, null]);
  assert.equal(readPreference({ getItem: () => { throw new Error('denied'); } }), null);
  assert.deepEqual([countLabel(0, true), countLabel(3, false), countLabel(3, true)], ['', '(3)', '(3+)']);

  const members = [
    { display_name: 'Zoe', handle: 'zoe', role: 'member', role_names: 'Helper, DJ' },
    { display_name: 'Ann', handle: 'ann', role: 'admin', role_names: '' },
    { display_name: 'Bob', handle: 'bob', role: 'owner', role_names: '' },
    { display_name: 'Cy', handle: 'cy', role: 'member', role_names: '' },
  ];
  assert.deepEqual(memberGroups(members).map((g) => [g.label, g.members.map((m) => m.display_name)]),
    [['Owner & administrators', ['Bob', 'Ann']], ['Members', ['Cy', 'Zoe']]]);
  assert.deepEqual(members.filter((m) => matchesSearch(m, ' HELP ')).map((m) => m.handle), ['zoe']);
  assert.equal(members.filter((m) => matchesSearch(m, '')).length, 4);
  assert.deepEqual(members.map((m) => roleBadge(m)?.text ?? null), ['Helper', 'Admin', 'Owner', null]);
});

test('member pictures: one fetch per member and revision, each address ended once, a late one never handed out', async () => {
  const fetched = [];
  const released = [];
  const answers = new Map();
  const pictures = createMemberPictures(
    (member) => {
      fetched.push(member.id);
      return new Promise((resolve) => answers.set(`${member.id}|${member.avatar_rev}`, resolve));
    },
    (address) => released.push(address),
  );
  const zed = { id: 'z', avatar_rev: 1 };
  const amy = { id: 'a', avatar_rev: 3 };
  const first = [pictures.addressOf(zed), pictures.addressOf(zed), pictures.addressOf(amy)];
  await Promise.resolve();
  answers.get('z|1')('blob:z1');
  answers.get('a|3')('blob:a3');
  assert.deepEqual(await Promise.all(first), ['blob:z1', 'blob:z1', 'blob:a3']);
  assert.deepEqual(fetched, ['z', 'a']);

  // Zed's new revision replaces the old address; Amy's stays while she is listed.
  const newer = { id: 'z', avatar_rev: 2 };
  pictures.keepOnly([newer, amy, { id: 'n', avatar_rev: 0 }]);
  const pending = pictures.addressOf(newer);
  await Promise.resolve();
  pictures.releaseAll();
  answers.get('z|2')('blob:z2');
  assert.equal(await pending, null, 'an address that lands after the panel let it go is not shown');
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(released.sort(), ['blob:a3', 'blob:z1', 'blob:z2']);
  assert.deepEqual(fetched, ['z', 'a', 'z']);
});
