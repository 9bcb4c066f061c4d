// The chat tools' feed and composer between two people: replies and their
// quotes, reactions, the message menu with bookmarks, linked messages and
// the conversation switch. Every page timer runs on the paused page clock.
import { expect, test } from './fixtures.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';
import {
  CREW,
  feedTexts,
  openGroup,
  openOnClock,
  personPage,
  PNG_PIXEL,
  recordPosts,
  rowOf,
  seedWorld,
  sendAs,
  stepUntil,
} from './features-world.js';

const CREW_AND_BOOK_CLUB = { ...CREW, groups: [...CREW.groups, { name: 'Book Club', owner: 'alice', members: ['bob'] }] };

async function crewWith(backend, messages) {
  const world = await seedWorld(backend, CREW_AND_BOOK_CLUB);
  const [crew, club] = world.groups.map((group) => ({ type: 'group', id: group.id }));
  const seeded = await backend.control('seed', { messages: messages.map(([sender, body]) => ({ type: 'group', id: crew.id, sender, body })) });
  return { world, crew, club, ids: seeded.messages.map((message) => message.id) };
}

const tool = async (row, name) => {
  await row.hover();
  await row.getByRole('button', { name, exact: true }).click();
};

test('a reply carries its quote to both people, and the quote jumps to the answered message', async ({ page, browser, site, backend }) => {
  const question = `<b>Plan</b> for Saturday? ${'x'.repeat(200)}`;
  const { world, crew, ids } = await crewWith(backend, [['alice', question]]);
  const posts = recordPosts(page);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  const alice = await personPage(browser, site, world.users.alice);
  await openGroup(alice, 'Weekend Crew');

  const badge = page.locator('.velmo-reply-compose');
  await tool(rowOf(page, 'Plan'), 'Reply');
  await expect(badge).toBeVisible();
  await expect(badge.locator('.velmo-reply-text')).toHaveText(`↩ Replying to Alice: ${question.slice(0, 110)}`);
  await expect(page.locator('#messageBody')).toBeFocused();
  // Escape cancels it, the "×" too.
  await page.keyboard.press('Escape');
  await expect(badge).toBeHidden();
  await tool(rowOf(page, 'Plan'), 'Reply');
  await badge.getByRole('button', { name: 'Cancel reply' }).click();
  await expect(badge).toBeHidden();

  // A reply with only its text empty is not sent.
  await tool(rowOf(page, 'Plan'), 'Reply');
  await page.locator('#sendBtn').click();
  expect(posts).toEqual([]);
  await page.locator('#messageBody').fill('count me in');
  await page.locator('#messageBody').press('Enter');
  await expect(feedTexts(page)).toHaveText([question, 'count me in']);
  expect(posts).toEqual([{ type: 'group', id: crew.id, body: 'count me in', replyTo: ids[0] }]);
  await expect(badge).toBeHidden();

  const quoteIn = (viewer) => rowOf(viewer, 'count me in').locator('.velmo-quoted-reply');
  await expect(quoteIn(page).locator('strong')).toHaveText('Alice');
  await expect(quoteIn(page).locator('span')).toHaveText(question.slice(0, 145));
  // Alice gets it live, quote included.
  await stepUntil(alice, async () => (await quoteIn(alice).count()) === 1);
  await quoteIn(alice).click();
  const answered = alice.locator(`[id="msg-${ids[0]}"]`);
  await expect(answered).toHaveClass(/velmo-highlight/);
  await alice.clock.runFor(1_150);
  await expect(answered).toHaveClass(/velmo-highlight/);
  await alice.clock.runFor(100);
  await expect(answered).not.toHaveClass(/velmo-highlight/);
  await alice.context().close();
});

// A smooth scroll has not moved yet when the click returns; a jump has.
const scrollsAtOnce = (page, selector) =>
  page.evaluate((target) => {
    const feed = document.getElementById('messages');
    feed.scrollTop = feed.scrollHeight;
    const before = feed.scrollTop;
    document.querySelector(target).click();
    return feed.scrollTop < before;
  }, selector);

test('with "Reduce motion" on, jumps to a replied message and to a saved one scroll at once', async ({ page, site, backend }) => {
  const { world, crew, ids } = await crewWith(backend, Array.from({ length: 40 }, (_, at) => ['alice', `line ${at}`]));
  await backend.ok('/v1/messages', { method: 'POST', token: world.users.bob.token, body: { ...crew, body: 'answer', replyTo: ids[0] } });
  await page.addInitScript((saved) => localStorage.setItem('velmo-bookmarks', JSON.stringify(saved)), [ids[1]]);
  await page.setViewportSize({ width: 1400, height: 700 });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await page.evaluate(() => { document.body.dataset.reduceMotion = 'true'; });

  expect(await scrollsAtOnce(page, '.velmo-quoted-reply')).toBe(true);
  await page.locator('#detailsToggle').click();
  expect(await scrollsAtOnce(page, '#liveDetails .cd-message')).toBe(true);
  await expect(page.locator(`[id="msg-${ids[1]}"]`)).toHaveClass(/velmo-highlight/);
});

test('reactions toggle for each person; the picker offers the twelve built-in emoji', async ({ page, browser, site, backend }) => {
  const { world, crew } = await crewWith(backend, [['alice', 'Game night?']]);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  const alice = await personPage(browser, site, world.users.alice);
  await openGroup(alice, 'Weekend Crew');

  await tool(rowOf(page, 'Game night?'), 'Add reaction');
  const picker = page.getByRole('dialog', { name: 'Choose an emoji' });
  await expect(picker.locator('.velmo-emoji-title')).toHaveText('React to message');
  await expect(picker.locator('.velmo-emoji-choice')).toHaveText(['❤️', '👍', '😂', '✅', '🎉', '🔥', '👀', '💯', '🤝', '😮', '😢', '👎']);
  await picker.getByRole('button', { name: '👍' }).click();
  await expect(picker).toBeHidden();

  const chip = (viewer) => rowOf(viewer, 'Game night?').locator('.velmo-reaction');
  await expect(chip(page)).toHaveText('👍1');
  await expect(chip(page)).toHaveClass(/active/);
  await expect(chip(page)).toHaveAttribute('title', '👍');
  await stepUntil(alice, async () => (await chip(alice).allTextContents()).join() === '👍1');
  await expect(chip(alice)).not.toHaveClass(/active/);

  await chip(alice).click();
  await expect(chip(alice)).toHaveText('👍2');
  await expect(chip(alice)).toHaveClass(/active/);
  await stepUntil(page, async () => (await chip(page).allTextContents()).join() === '👍2');
  await chip(page).click();
  await expect(chip(page)).toHaveText('👍1');
  await expect(chip(page)).not.toHaveClass(/active/);
  const [stored] = (await backend.ok(`/v1/messages?type=group&id=${crew.id}`, { token: world.users.alice.token })).messages;
  expect(stored.reactions).toEqual([{ emoji: '👍', count: 1, mine: true }]);

  // "Add reaction" from the right-click menu opens the picker beside the row.
  const row = rowOf(page, 'Game night?');
  await row.click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Add reaction' }).click();
  await expect(picker).toBeVisible();
  const [rowBox, pickerBox, height] = [await row.boundingBox(), await picker.boundingBox(), page.viewportSize().height];
  expect(pickerBox.x).toBeCloseTo(Math.max(8, rowBox.x), 0);
  expect(pickerBox.y).toBeCloseTo(Math.max(8, Math.min(rowBox.y - 240, height - 300)), 0);
  await alice.context().close();
});

test('the message menu: rights, copying, bookmarks, and how it closes', async ({ page, site, backend }) => {
  const { world, ids } = await crewWith(backend, [
    ['alice', 'from Alice'],
    ['bob', 'from Bob'],
  ]);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.origin });
  await openOnClock(page, site, world.users.alice);
  await openGroup(page, 'Weekend Crew');
  const menu = page.getByRole('menu');
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

  // Alice owns the group: Bob's message may be deleted by her, never edited.
  await rowOf(page, 'from Bob').click({ button: 'right' });
  await expect(menu.locator('.velmo-context-heading')).toHaveText('MESSAGE');
  await expect(menu.getByRole('menuitem')).toHaveText([
    '↩   Reply',
    '☺   Add reaction',
    '📋   Copy text',
    '🔗   Copy message link',
    '🔖   Bookmark',
    '✎   Edit message',
    '🗑   Delete message',
    '#   Copy message ID',
  ]);
  await expect(menu.getByRole('menuitem', { name: 'Edit message' })).toBeDisabled();
  await expect(menu.getByRole('menuitem', { name: 'Delete message' })).toBeEnabled();
  await expect(menu.getByRole('menuitem', { name: 'Delete message' })).toHaveClass(/danger/);
  await expect(menu.getByRole('menuitem', { name: 'Reply' })).toBeFocused();

  await menu.getByRole('menuitem', { name: 'Copy message link' }).click();
  await expect(menu).toBeHidden();
  await expect(page.locator('#liveToast')).toHaveText('Message link copied');
  expect(await clipboard()).toBe(`${site.origin}/beta/?message=${ids[1]}`);

  // The opening click cannot close the menu; a later click outside does.
  const more = async (text) => {
    await rowOf(page, text).hover();
    await rowOf(page, text).getByRole('button', { name: 'More actions' }).click();
  };
  await more('from Alice');
  await expect(menu).toBeVisible();
  await page.locator('#threadHeading').click();
  await expect(menu).toBeVisible();
  await page.clock.runFor(80);
  await page.locator('#threadHeading').click();
  await expect(menu).toBeHidden();

  await more('from Alice');
  await expect(menu.getByRole('menuitem', { name: 'Edit message' })).toBeEnabled();
  await menu.getByRole('menuitem', { name: 'Bookmark' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Bookmark updated');
  const stored = () => page.evaluate(() => [localStorage.getItem('velmo-bookmarks'), localStorage.getItem('velmo-muted-spaces')]);
  expect(await stored()).toEqual([JSON.stringify([ids[0]]), '[]']);
  await more('from Alice');
  await menu.getByRole('menuitem', { name: 'Copy message ID' }).click();
  expect(await clipboard()).toBe(ids[0]);
  await more('from Alice');
  await expect(menu.getByRole('menuitem', { name: 'Remove bookmark' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(menu).toBeHidden();

  // A bookmark outlives the page; a reloaded page reads it back.
  await page.reload();
  await openGroup(page, 'Weekend Crew');
  await rowOf(page, 'from Alice').click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Remove bookmark' }).click();
  expect(await stored()).toEqual(['[]', '[]']);

  // Edit and delete hand over to the core's dialogs.
  await rowOf(page, 'from Alice').click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Edit message' }).click();
  await expect(page.locator('#liveModal h2')).toHaveText('Edit message');
  await expect(page.locator('#editMsgText')).toHaveValue('from Alice');
  await page.locator('#modalClose').click();
  await rowOf(page, 'from Bob').click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Delete message' }).click();
  await page.locator('#confirmDelete').click();
  await expect(feedTexts(page)).toHaveText(['from Alice']);
});

test('a failed copy or reaction shows its error; markup in messages shows as typed', async ({ page, site, backend }) => {
  const { world, ids } = await crewWith(backend, HOSTILE_STRINGS.map((body) => ['alice', body]));
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.origin });
  await page.addInitScript(() => {
    navigator.clipboard.writeText = () => Promise.reject(new Error('Clipboard is busy'));
  });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await expect(feedTexts(page)).toHaveText(HOSTILE_STRINGS);
  await expectInert(page);

  await page.locator('#messages .message').first().click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Copy text' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Clipboard is busy');

  await backend.control('fail', { path: `/v1/messages/${ids[0]}/reactions`, status: 429, error: 'Slow down' });
  await tool(page.locator('#messages .message').first(), 'Add reaction');
  await page.getByRole('button', { name: '🔥' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Slow down');
  await expect(page.locator('.velmo-reaction')).toHaveCount(0);
});

test('a linked message is centred after every render; an id that is not loaded, or shaped like a selector, changes nothing', async ({ page, browser, site, backend }) => {
  const bodies = Array.from({ length: 40 }, (_, i) => ['alice', `message ${i + 1}`]);
  const { world, crew, ids } = await crewWith(backend, bodies);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const centreOffset = (viewer, id) =>
    viewer.evaluate((rowId) => {
      const row = document.getElementById(rowId).getBoundingClientRect();
      const holder = document.getElementById('messages').getBoundingClientRect();
      return Math.round(row.top + row.height / 2 - (holder.top + holder.height / 2));
    }, `msg-${id}`);

  await openOnClock(page, site, world.users.bob, { query: `?message=${ids[9]}` });
  await openGroup(page, 'Weekend Crew');
  expect(Math.abs(await centreOffset(page, ids[9]))).toBeLessThanOrEqual(1);
  // A new message redraws the feed; the link still wins over following the end.
  await sendAs(backend, world.users.alice, crew, 'one more');
  await stepUntil(page, async () => (await feedTexts(page).allTextContents()).at(-1) === 'one more');
  expect(Math.abs(await centreOffset(page, ids[9]))).toBeLessThanOrEqual(1);
  expect(new URL(page.url()).searchParams.get('message')).toBe(ids[9]);

  // Ids shaped like selectors: one that would match the first row, one that
  // is not a valid selector at all.
  for (const id of ['not-loaded', 'x,.message', 'x"], body, [id="y']) {
    const other = await personPage(browser, site, world.users.bob, { query: `?message=${encodeURIComponent(id)}` });
    const otherErrors = [];
    other.on('pageerror', (error) => otherErrors.push(error.message));
    other.on('console', (message) => ['error', 'warning'].includes(message.type()) && otherErrors.push(message.text()));
    await openGroup(other, 'Weekend Crew');
    await expect(feedTexts(other)).toHaveCount(41);
    // Nothing centred: the reader stays at the end of the list.
    expect(await other.evaluate(() => {
      const holder = document.getElementById('messages');
      return holder.scrollHeight - holder.scrollTop - holder.clientHeight < 2;
    })).toBe(true);
    await expect(other.locator('#liveToast')).not.toHaveClass(/show/);
    expect(otherErrors).toEqual([]);
    await other.context().close();
  }
  expect(errors).toEqual([]);
});

test('opening another conversation drops the pending reply and file', async ({ page, site, backend }) => {
  const { world, crew } = await crewWith(backend, [['alice', 'hello']]);
  const posts = recordPosts(page);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await tool(rowOf(page, 'hello'), 'Reply');
  await page.locator('.velmo-file-input').setInputFiles({ name: 'pixel.png', mimeType: 'image/png', buffer: PNG_PIXEL });
  await expect(page.locator('.velmo-selected-attachment')).toBeVisible();

  await openGroup(page, 'Book Club');
  await expect(page.locator('.velmo-reply-compose')).toBeHidden();
  await expect(page.locator('.velmo-selected-attachment')).toBeHidden();
  expect(await page.locator('.velmo-file-input').evaluate((input) => input.files.length)).toBe(0);
  await openGroup(page, 'Weekend Crew');
  await page.locator('#messageBody').fill('plain');
  await page.locator('#messageBody').press('Enter');
  await expect(feedTexts(page)).toHaveText(['hello', 'plain']);
  expect(posts).toEqual([{ type: 'group', id: crew.id, body: 'plain' }]);
});

test('cropFile hands the file to the image editor, and fails at once when the editor is missing', async ({ page, site, backend }) => {
  const { world } = await crewWith(backend, []);
  await openOnClock(page, site, world.users.bob);
  const outcome = await page.evaluate(async () => {
    const file = new File(['x'], 'a.png', { type: 'image/png' });
    delete window.VelmoImageEditor;
    let missing = null;
    try {
      window.VelmoFeatures.cropFile(file, 'avatar');
    } catch (error) {
      missing = error.message;
    }
    window.VelmoImageEditor = { cropFile: (given, variant) => Promise.resolve({ same: given === file, variant }) };
    return { missing, forwarded: await window.VelmoFeatures.cropFile(file, 'server-icon') };
  });
  expect(outcome).toEqual({
    missing: 'Image editor failed to load. Reload Velmo and try again.',
    forwarded: { same: true, variant: 'server-icon' },
  });
});

test("message times follow the settings' time format; an edited message says so", async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_BOOK_CLUB);
  const crewId = world.groups[0].id;
  const seeded = await backend.control('seed', {
    messages: ['first', 'second'].map((body) => ({ type: 'group', id: crewId, sender: 'alice', body, createdAt: 1700000000 })),
  });
  await backend.ok(`/v1/messages/${seeded.messages[1].id}`, { method: 'PATCH', token: world.users.alice.token, body: { body: 'second, fixed' } });
  await page.addInitScript(() => {
    window.VelmoSettings = { timeOptions: () => ({ hour: 'numeric', minute: '2-digit', hour12: false, timeZone: 'UTC' }) };
  });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await expect(page.locator('#messages .velmo-message-time')).toHaveText(['22:13', '22:13 · edited']);
});
