// User text cannot disturb the page's own text: a name with a right-to-left
// override, one with a right-to-left isolate left open, and unbroken long
// names, topics and file names, as a second member sees them in every view
// that mixes them with the page's words. The page's words after a name must
// still read left to right, and nothing may widen the page, a dialog, the
// feed or the details drawer.
import { expect, test } from './fixtures.js';
import { openGroup, openOnClock, openServer, rowOf, seedWorld, typer } from './features-world.js';
import { openConsole } from './server-console.js';

const CASES = [
  { label: 'a right-to-left override', name: 'Eve \u202Eevil twin', topic: 'Plans \u202Efor Saturday', about: 'Hi \u202Ethere' },
  { label: 'a right-to-left isolate left open', name: 'Zed \u2067שלום עולם', topic: 'Plans \u2067for Saturday', about: 'Hi \u2067there' },
  { label: 'unbroken long text', name: 'W'.repeat(48), topic: 'T'.repeat(240), about: 'A'.repeat(300), file: `${'F'.repeat(196)}.txt`, long: true },
];

// Whether `pieces` of text inside the element `selector` show left to right in
// this order: the first and last letters of each piece, piece after piece,
// compared by the boxes the browser drew them in. A missing piece is named.
function readsLeftToRight([selector, pieces]) {
  const root = document.querySelector(selector);
  if (!root) return `no ${selector}`;
  const nodes = [];
  let text = '';
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push([node, text.length]);
    text += node.data;
  }
  const letterLeft = (offset) => {
    const [node, start] = nodes.find(([n, s]) => offset >= s && offset < s + n.data.length);
    const range = document.createRange();
    range.setStart(node, offset - start);
    range.setEnd(node, offset - start + 1);
    return range.getBoundingClientRect().left;
  };
  const lefts = [];
  let from = 0;
  for (const piece of pieces) {
    const at = text.indexOf(piece, from);
    if (at < 0) return `missing ${piece}`;
    lefts.push(letterLeft(at));
    if (piece.length > 1) lefts.push(letterLeft(at + piece.length - 1));
    from = at + piece.length;
  }
  return lefts.every((left, at) => at === 0 || left > lefts[at - 1]);
}

// Widths that overflow: the document past the window; an open dialog, the
// feed or the details drawer past its box.
function overflowing() {
  const found = [];
  if (document.documentElement.scrollWidth > window.innerWidth) found.push(`page ${document.documentElement.scrollWidth}px`);
  for (const [box, selector] of [['dialog', '#liveOverlay.open #liveModal'], ['feed', '#messages'], ['drawer', '.drawer-open .cd-scroll']]) {
    const node = document.querySelector(selector);
    if (node && node.scrollWidth > node.clientWidth) found.push(`${box} ${node.scrollWidth}px`);
  }
  return found;
}

for (const hostile of CASES) {
  test(`${hostile.label} in names and topics stays inside its own text`, async ({ page, site, backend }) => {
    const world = await seedWorld(backend, {
      users: [
        { handle: 'alice', displayName: hostile.name },
        { handle: 'bob', displayName: 'Bob' },
      ],
      spaces: [{ name: hostile.name, owner: 'alice', members: ['bob'], channels: [{ name: 'general', topic: hostile.topic, category: hostile.name }] }],
      groups: [{ name: hostile.name, topic: hostile.topic, owner: 'alice', members: ['bob'] }],
    });
    const { alice, bob } = world.users;
    const [group] = world.groups;
    await backend.ok('/v1/profile', { method: 'PATCH', token: alice.token, body: { about: hostile.about } });
    await backend.control('seed', { messages: [{ type: 'group', id: group.id, sender: 'alice', body: 'hello world' }] });
    if (hostile.file) {
      const attachment = { filename: hostile.file, mime: 'text/plain', data: Buffer.from('notes').toString('base64') };
      await backend.ok('/v1/messages', { method: 'POST', token: alice.token, body: { type: 'group', id: group.id, body: 'the file', attachment } });
    }

    const views = [];
    const look = async (view, selector, pieces) => {
      const order = hostile.long ? true : await page.evaluate(readsLeftToRight, [selector, pieces]);
      views.push({ view, order, overflow: await page.evaluate(overflowing) });
    };

    // The core's own look-up form is among the views: Find people stays out.
    await page.route('**/beta/member-discovery.js*', (route) => route.abort());
    await openOnClock(page, site, bob);
    await openGroup(page, hostile.name);
    const aliceTyping = await typer(backend, alice, group.id);
    aliceTyping.typing(true);
    await expect(page.locator('#velmoTypingIndicator')).toBeVisible();
    await look('typing line', '#velmoTypingIndicator', ['is', 'typing…']);
    await look('group breadcrumb', '.crumbs', ['Conversations', '/']);
    aliceTyping.close();

    if (hostile.file) {
      await expect(rowOf(page, 'the file').locator('.velmo-file-name')).toContainText(hostile.file);
      await look('attachment card', '.velmo-file-line', []);
      await page.locator('#detailsToggle').click();
      await expect(page.locator('.cd-message', { hasText: 'FFFF' })).toBeVisible();
      await look('details file list', '.cd-message', []);
      await page.locator('#detailsClose').click();
    }

    await rowOf(page, 'hello world').hover();
    await rowOf(page, 'hello world').getByRole('button', { name: 'Reply', exact: true }).click();
    await look('reply badge', '.velmo-reply-text', ['Replying', 'hello', 'world']);

    await page.locator('#editGroupBtn').click();
    await page.locator('#groupMembersBtn').click();
    await expect(page.locator('#peopleList .live-person')).toHaveCount(2);
    await look('group members', '#peopleList .live-person:first-child', ['(', '@alice', ')', 'owner']);
    await page.locator('#modalClose').click();

    await page.evaluate(() => window.VelmoConnected.showMemberProfile('alice'));
    await expect(page.locator('.velmo-profile-card')).toBeVisible();
    await look('profile card', '.velmo-profile-details', ['@alice']);
    await page.locator('#modalClose').click();

    await page.locator('#searchMembers').click();
    await page.locator('#lookupHandle').fill('alice');
    await page.locator('#lookupForm').getByRole('button', { name: 'Look up' }).click();
    // The dialog sends on its next turn, and the page clock is paused.
    await page.clock.runFor(10);
    await expect(page.locator('#lookupResult')).toContainText('@alice');
    await look('look-up result', '#lookupResult', ['·', '@alice']);
    await page.locator('#modalClose').click();

    await openServer(page, hostile.name);
    await expect(page.locator('#crumbChannel')).toHaveText('# general');
    await look('breadcrumb', '.crumbs', ['/', '#', 'general']);

    expect(views).toEqual(views.map(({ view }) => ({ view, order: true, overflow: [] })));
  });
}

// The account's own lists: the console's audit log (actor · time · target),
// the blocked members (name · @handle) and the security panel's e-mail row.
for (const hostile of CASES) {
  test(`${hostile.label} in a name or an e-mail address stays inside it in the audit log, the blocked list and the e-mail row`, async ({ page, site, backend }) => {
    const local = hostile.long ? 'a'.repeat(120) : `ann${hostile.name.slice(4, 5)}x`;
    const world = await seedWorld(backend, {
      users: [
        { handle: 'alice', displayName: hostile.name, email: `${local}@example.test`, password: 'a long enough password' },
        { handle: 'eve', displayName: hostile.name },
      ],
      spaces: [{ name: 'Guild', owner: 'alice', channels: [{ name: 'general' }] }],
    });
    const { alice } = world.users;
    await backend.ok(`/v1/spaces/${world.spaces[0].id}/channels`, { method: 'POST', token: alice.token, body: { name: 'staff' } });
    await backend.ok('/v1/safety/blocks', { method: 'POST', token: alice.token, body: { handle: 'eve' } });

    const views = [];
    const look = async (view, selector, pieces) => {
      const order = hostile.long ? true : await page.evaluate(readsLeftToRight, [selector, pieces]);
      views.push({ view, order, overflow: await page.evaluate(overflowing) });
    };
    await page.route('**/beta/profile-studio.js*', (route) => route.abort());
    await site.openClient(page, { token: alice.token });
    await openConsole(page, 'Guild', 'audit');
    await expect(page.locator('#serverAdmin .sa-row .sa-subline')).toHaveCount(1);
    await look('audit log', '#serverAdmin .sa-row .sa-subline', ['·', '·', 'staff']);
    await page.evaluate(() => window.VelmoServerAdmin.close());

    await page.evaluate(() => window.VelmoSettings.open('safety'));
    await expect(page.locator('.cs-row')).toHaveCount(1);
    await look('blocked members', '.cs-row > span', ['·', '@eve']);
    await page.evaluate(() => window.VelmoSettings.open('security'));
    await expect(page.locator('#securityPanel .sec-row').first()).toContainText('Email not verified');
    await look('e-mail row', '#securityPanel .sec-row small', ['·', 'Email', 'not', 'verified']);

    expect(views).toEqual(views.map(({ view }) => ({ view, order: true, overflow: [] })));
  });
}
