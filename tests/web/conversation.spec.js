// The conversation view and composer: reading and sending between two
// people, forced and background loads, answers for a conversation no longer
// open, access loss, editing and deleting, and the composer's keys.
import { expect, test } from './fixtures.js';
import { feedTexts, messagesOf, openAs, seedWorld, signOutThroughMenu, withoutLiveSocket } from './core-world.js';

const TWO_IN_A_GROUP = {
  users: [
    { handle: 'alice', displayName: 'Alice Liddell' },
    { handle: 'bob', displayName: 'Bob Builder' },
  ],
  groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
};

const openGroup = (page, name) => page.locator('#groupList .nav-item', { hasText: name }).click();

// Counts the message posts a page sends.
function countPosts(page) {
  const posts = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && request.url().endsWith('/v1/messages')) posts.push(request.postDataJSON());
  });
  return posts;
}

test('Alice sends in a group and Bob sees it within one sync tick', async ({ browser, site, backend }) => {
  const world = await seedWorld(backend, TWO_IN_A_GROUP);
  const alice = await (await browser.newContext()).newPage();
  const bob = await (await browser.newContext()).newPage();
  await withoutLiveSocket(bob);
  await bob.clock.install();
  await openAs(bob, site, world.users.bob);
  await openGroup(bob, 'Weekend Crew');
  await expect(bob.locator('#messages .empty-thread h2')).toHaveText('No messages yet.');

  await openAs(alice, site, world.users.alice);
  await openGroup(alice, 'Weekend Crew');
  await alice.locator('#messageBody').fill('Hello Bob');
  await alice.locator('#messageBody').press('Enter');
  await expect(feedTexts(alice)).toHaveText(['Hello Bob']);
  await expect(alice.locator('#messageBody')).toHaveValue('');
  await expect(alice.locator('#messages .message-top strong')).toHaveText('Alice Liddell');
  await expect(alice.locator('#messages .msgavatar')).toHaveText('AL');

  await expect(feedTexts(bob)).toHaveCount(0);
  await bob.clock.runFor(12_000);
  await expect(feedTexts(bob)).toHaveText(['Hello Bob']);
  await bob.context().close();
  await alice.context().close();
});

test('composer: Enter sends once, Shift+Enter and an IME Enter add no message, blank text sends nothing', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, TWO_IN_A_GROUP);
  const posts = countPosts(page);
  await openAs(page, site, world.users.alice);
  await openGroup(page, 'Weekend Crew');
  const field = page.locator('#messageBody');

  // The post is held back, so the second Enter arrives while it is in flight.
  await backend.control('delay', { path: '/v1/messages', method: 'POST', ms: 400 });
  await field.fill('first');
  await field.press('Enter');
  await field.press('Enter');
  await expect(feedTexts(page)).toHaveText(['first']);
  expect(posts).toEqual([{ type: 'group', id: world.groups[0].id, body: 'first' }]);

  await field.fill('line one');
  await field.press('Shift+Enter');
  await field.pressSequentially('line two');
  await expect(field).toHaveValue('line one\nline two');
  const imeEnter = await field.evaluate((node) => {
    const event = new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true });
    node.dispatchEvent(event);
    return event.defaultPrevented;
  });
  expect(imeEnter).toBe(false);
  await field.press('Enter');
  await expect(feedTexts(page)).toHaveText(['first', 'line one\nline two']);

  await field.fill('   ');
  await field.press('Enter');
  await page.locator('#sendBtn').click();
  await expect(field).toHaveValue('   ');
  expect(posts).toHaveLength(2);
});

test('a send goes to the conversation that was open when it started and leaves the draft written since', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    ...TWO_IN_A_GROUP,
    groups: [...TWO_IN_A_GROUP.groups, { name: 'Book Club', owner: 'alice', members: ['bob'] }],
  });
  // A slow extras step, as a large upload would be.
  await page.addInitScript(() => {
    window.VelmoFeatures = {
      hasAttachment: () => false,
      composePayload: () => new Promise((resolve) => (window.releaseExtras = resolve)),
      afterSent: () => (window.afterSent = true),
    };
  });
  await openAs(page, site, world.users.alice);
  await openGroup(page, 'Weekend Crew');
  await page.locator('#messageBody').fill('for the crew');
  await page.locator('#messageBody').press('Enter');
  await openGroup(page, 'Book Club');
  await expect(page.locator('#crumbChannel')).toHaveText('Book Club');
  await page.locator('#messageBody').fill('draft for the club');
  await page.waitForFunction(() => typeof window.releaseExtras === 'function');
  const sent = page.waitForResponse((answer) => answer.request().method() === 'POST' && answer.url().endsWith('/v1/messages'));
  await page.evaluate(() => window.releaseExtras({}));
  await sent;
  await expect(page.locator('#sendBtn')).toBeEnabled();
  await expect(page.locator('#messageBody')).toHaveValue('draft for the club');
  expect(await page.evaluate(() => window.afterSent)).toBeUndefined();

  const [crew, club] = world.groups;
  const token = world.users.bob.token;
  expect(await messagesOf(backend, token, 'group', crew.id)).toEqual(['for the crew']);
  expect(await messagesOf(backend, token, 'group', club.id)).toEqual([]);
  await expect(feedTexts(page)).toHaveCount(0);
  // The text that went out is not waiting there as a draft.
  await openGroup(page, 'Weekend Crew');
  await expect(page.locator('#messageBody')).toHaveValue('');
  await openGroup(page, 'Book Club');
  await expect(page.locator('#messageBody')).toHaveValue('draft for the club');
});

test('each conversation keeps its own draft; none goes along to another one or to the next account', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [
      { handle: 'alice', displayName: 'Alice Liddell' },
      { handle: 'bob', displayName: 'Bob Builder', email: 'bob@example.test', password: 'a long enough password' },
    ],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general' }] }],
    groups: [{ owner: 'alice', members: ['bob'], direct: true }],
  });
  const posts = countPosts(page);
  const field = page.locator('#messageBody');
  const openGeneral = async () => {
    await page.locator('#spaceRail .rail-btn[title="Night Owl Club"]').click();
    await page.locator('#channelList .nav-item', { hasText: 'general' }).click();
    await expect(page.locator('#crumbChannel')).toHaveText('# general');
  };
  const openDirect = async () => {
    await page.locator('#homeNav').click();
    await page.locator('#velmoDirectList .velmo-direct-item').click();
    await expect(page.locator('#crumbChannel')).toHaveText('Bob Builder');
  };
  await openAs(page, site, world.users.alice);
  await openGeneral();
  await field.fill('meant for the whole server');
  await openDirect();
  await expect(field).toHaveValue('');
  await field.press('Enter');
  await field.fill('just for Bob');
  await openGeneral();
  await expect(field).toHaveValue('meant for the whole server');
  await openDirect();
  await expect(field).toHaveValue('just for Bob');
  expect(posts).toEqual([]);

  // Bob signs in on the same page: nothing of Alice's waits for him.
  await signOutThroughMenu(page);
  await page.locator('#authEmail').fill('bob@example.test');
  await page.locator('#authPassword').fill('a long enough password');
  await page.locator('#authSubmit').click();
  await expect(page.locator('#myHandle')).toHaveText('@bob');
  await openGeneral();
  await expect(field).toHaveValue('');
});

test('a background re-read of an unchanged feed draws nothing; forced and changed reads draw', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, TWO_IN_A_GROUP);
  const [crew] = world.groups;
  await backend.control('seed', { messages: [{ type: 'group', id: crew.id, sender: 'bob', body: 'one' }] });
  await withoutLiveSocket(page);
  await page.addInitScript(() => {
    window.onMessagesCalls = [];
    window.VelmoFeatures = { onMessages: (list, { force }) => window.onMessagesCalls.push({ count: list.length, force }) };
  });
  await openAs(page, site, world.users.alice);
  await openGroup(page, 'Weekend Crew');
  await expect(feedTexts(page)).toHaveText(['one']);

  // Mutations of the message area and the chat tools' calls during one load.
  const load = (force) =>
    page.evaluate(async (force) => {
      const mutations = [];
      const observer = new MutationObserver((records) => mutations.push(...records));
      observer.observe(document.getElementById('messages'), { subtree: true, childList: true, characterData: true, attributes: true });
      window.onMessagesCalls = [];
      await window.VelmoConnected.loadMessages(force);
      await new Promise((resolve) => setTimeout(resolve, 0));
      observer.disconnect();
      return { mutated: mutations.length > 0, calls: window.onMessagesCalls };
    }, force);

  expect(await load(false)).toEqual({ mutated: false, calls: [] });
  expect(await load(true)).toEqual({ mutated: true, calls: [{ count: 1, force: true }] });
  await backend.ok('/v1/messages', { method: 'POST', token: world.users.bob.token, body: { type: 'group', id: crew.id, body: 'two' } });
  expect(await load(false)).toEqual({ mutated: true, calls: [{ count: 2, force: false }] });
  await expect(feedTexts(page)).toHaveText(['one', 'two']);
});

test('an answer for a conversation that is no longer open changes nothing', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    ...TWO_IN_A_GROUP,
    groups: [...TWO_IN_A_GROUP.groups, { name: 'Book Club', owner: 'alice', members: ['bob'] }],
  });
  const [crew, club] = world.groups;
  await backend.control('seed', {
    messages: [
      { type: 'group', id: crew.id, sender: 'bob', body: 'crew talk' },
      { type: 'group', id: club.id, sender: 'bob', body: 'club talk' },
    ],
  });
  await withoutLiveSocket(page);
  await openAs(page, site, world.users.alice);
  await backend.control('delay', { path: '/v1/messages', method: 'GET', ms: 1000 });
  const slow = page.waitForResponse((response) => response.url().includes(`id=${crew.id}`));
  await openGroup(page, 'Weekend Crew');
  await openGroup(page, 'Book Club');
  await expect(feedTexts(page)).toHaveText(['club talk']);
  await slow;
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  await expect(feedTexts(page)).toHaveText(['club talk']);
  expect(await page.evaluate(() => window.VelmoConnected.getState().feed.map((message) => message.body))).toEqual(['club talk']);
});

test('a non-member is refused; a member who lost access is sent back with the server kept', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice' }, { handle: 'bob' }, { handle: 'carol' }],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general' }, { name: 'random' }] }],
    groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
  });
  const [space] = world.spaces;
  const [crew] = world.groups;
  const { message } = await backend.ok('/v1/messages', {
    method: 'POST',
    token: world.users.alice.token,
    body: { type: 'group', id: crew.id, body: 'members only' },
  });
  const carol = world.users.carol.token;
  const refusals = await Promise.all([
    backend.send(`/v1/messages?type=group&id=${crew.id}`, { token: carol }),
    backend.send(`/v1/messages?type=channel&id=${space.channels[0].id}`, { token: carol }),
    backend.send('/v1/messages', { method: 'POST', token: carol, body: { type: 'group', id: crew.id, body: 'let me in' } }),
    backend.send(`/v1/messages/${message.id}`, { method: 'PATCH', token: carol, body: { body: 'mine now' } }),
    backend.send(`/v1/messages/${message.id}`, { method: 'DELETE', token: carol }),
  ]);
  expect(refusals.map((answer) => answer.status)).toEqual([403, 403, 403, 403, 403]);

  await withoutLiveSocket(page);
  await page.route('**/beta/voice.js*', (route) => route.abort()); // the stand-in takes the call engine's place
  await page.addInitScript(() => {
    window.voiceSpaces = [];
    window.VelmoVoice = { onSpace: (space) => window.voiceSpaces.push(space) };
  });
  // A paused clock: the one sync tick is the one this test runs. A tick of
  // its own with no conversation open would re-read the navigation, which no
  // longer lists the server, and rightly leave it.
  const start = new Date('2026-03-02T09:00:00Z');
  await page.clock.install({ time: start });
  await page.clock.pauseAt(new Date(start.getTime() + 1_000));
  await openAs(page, site, world.users.bob);
  // The channel opens before its first messages arrive; held back, that load
  // would meet the removal itself. It must be answered first, so that the
  // access loss is the sync's to find.
  await backend.control('delay', { path: '/v1/messages', method: 'GET', ms: 300 });
  const firstLoad = page.waitForResponse((answer) => answer.url().includes('/v1/messages?type=channel'));
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  expect((await firstLoad).status()).toBe(200);
  await page.evaluate(() => window.voiceSpaces.splice(0));

  await backend.control('remove-member', { type: 'space', id: space.id, userId: world.users.bob.id });
  await page.clock.runFor(12_000);
  await expect(page.locator('#liveToast')).toHaveText('Conversation access changed. Reopen the server to refresh its channels.');
  await expect(page.locator('#crumbChannel')).toHaveText('Home');
  await expect(page.locator('#spaceName')).toHaveText('Night Owl Club');
  await expect(page.locator('#channelList > *')).toHaveCount(0);
  await expect(page.locator('#messageBody')).toBeDisabled();
  const after = await page.evaluate(() => {
    const { space, room, channels } = window.VelmoConnected.getState();
    return { space: space?.name, room, channels: channels.length, voice: window.voiceSpaces };
  });
  expect(after).toEqual({ space: 'Night Owl Club', room: null, channels: 0, voice: [null] });
});

test('author edits and deletions re-render; each viewer sees only the actions they may use', async ({ browser, site, backend }) => {
  const world = await seedWorld(backend, TWO_IN_A_GROUP);
  const [crew] = world.groups;
  await backend.control('seed', {
    messages: [
      { type: 'group', id: crew.id, sender: 'alice', body: 'Original' },
      { type: 'group', id: crew.id, sender: 'bob', body: 'From Bob' },
    ],
  });
  const alice = await (await browser.newContext()).newPage();
  const bob = await (await browser.newContext()).newPage();
  await openAs(alice, site, world.users.alice);
  await openAs(bob, site, world.users.bob);
  await openGroup(alice, 'Weekend Crew');
  await openGroup(bob, 'Weekend Crew');
  const actions = (page) =>
    page.locator('#messages .message').evaluateAll((rows) =>
      rows.map((row) => [...row.querySelectorAll('.message-actions button')].map((button) => button.textContent)),
    );
  await expect(feedTexts(alice)).toHaveText(['Original', 'From Bob']);
  // Alice owns the group: she may delete Bob's message, not edit it.
  expect(await actions(alice)).toEqual([['Edit', 'Delete'], ['Delete']]);
  await expect(feedTexts(bob)).toHaveText(['Original', 'From Bob']);
  expect(await actions(bob)).toEqual([[], ['Edit', 'Delete']]);

  const mine = alice.locator('#messages .message').first();
  await mine.getByRole('button', { name: 'Edit' }).click();
  await expect(alice.locator('#liveModal h2')).toHaveText('Edit message');
  await expect(alice.locator('#editMsgText')).toHaveValue('Original');
  await alice.locator('#editMsgText').fill('Edited text');
  await alice.getByRole('button', { name: 'Save changes' }).click();
  await expect(alice.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(feedTexts(alice)).toHaveText(['Edited text', 'From Bob']);
  await expect(mine.locator('.message-top span').first()).toHaveText(/ · edited$/);

  await backend.control('fail', { path: `/v1/messages/${(await messageIds(backend, world, crew))[0]}`, method: 'DELETE', status: 423, error: 'Message is locked' });
  await mine.getByRole('button', { name: 'Delete' }).click();
  await expect(alice.locator('#liveModal h2')).toHaveText('Delete message?');
  await alice.locator('#confirmDelete').click();
  await expect(alice.locator('#liveToast')).toHaveText('Message is locked');
  await expect(alice.locator('#liveOverlay')).toHaveClass(/open/);
  await alice.locator('#confirmDelete').click();
  await expect(alice.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(feedTexts(alice)).toHaveText(['From Bob']);
  await alice.context().close();
  await bob.context().close();
});

async function messageIds(backend, world, group) {
  const answer = await backend.ok(`/v1/messages?type=group&id=${group.id}`, { token: world.users.alice.token });
  return answer.messages.map((message) => message.id);
}

test('a conversation closed to sending disables the composer, and a submit sends nothing', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice' }, { handle: 'bob' }],
    spaces: [{ name: 'Read Only', owner: 'alice', members: ['bob'], memberPermissions: ['view'], channels: [{ name: 'news' }] }],
  });
  const posts = countPosts(page);
  await openAs(page, site, world.users.bob);
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# news');
  await expect(page.locator('#messageBody')).toBeDisabled();
  await expect(page.locator('#sendBtn')).toBeDisabled();
  await page.evaluate(() => {
    document.getElementById('messageBody').value = 'sneaky';
    document.getElementById('sendForm').requestSubmit();
  });
  await page.evaluate(() => window.VelmoConnected.refreshMessages());
  expect(posts).toEqual([]);
});

test('a reader scrolled up stays put when messages arrive; one at the end follows', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, TWO_IN_A_GROUP);
  const [crew] = world.groups;
  const lines = Array.from({ length: 40 }, (_, index) => ({ type: 'group', id: crew.id, sender: 'bob', body: `line ${index}` }));
  await backend.control('seed', { messages: lines });
  await withoutLiveSocket(page);
  await openAs(page, site, world.users.alice);
  await openGroup(page, 'Weekend Crew');
  await expect(feedTexts(page)).toHaveCount(40);
  const position = () =>
    page.locator('#messages').evaluate((holder) => ({
      top: holder.scrollTop,
      fromEnd: holder.scrollHeight - holder.scrollTop - holder.clientHeight,
    }));
  const send = (body) =>
    backend.ok('/v1/messages', { method: 'POST', token: world.users.bob.token, body: { type: 'group', id: crew.id, body } });
  expect((await position()).fromEnd).toBeLessThan(2);

  await page.locator('#messages').evaluate((holder) => (holder.scrollTop = 0));
  await send('while reading');
  await page.evaluate(() => window.VelmoConnected.refreshMessages());
  await expect(feedTexts(page)).toHaveCount(41);
  expect((await position()).top).toBe(0);

  await page.locator('#messages').evaluate((holder) => (holder.scrollTop = holder.scrollHeight));
  await send('at the end');
  await page.evaluate(() => window.VelmoConnected.refreshMessages());
  await expect(feedTexts(page)).toHaveCount(42);
  expect((await position()).fromEnd).toBeLessThan(2);
});

test('a newly opened conversation ends at its newest message, also with rows of several lines', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    ...TWO_IN_A_GROUP,
    groups: [...TWO_IN_A_GROUP.groups, { name: 'Book Club', owner: 'alice', members: ['bob'] }],
  });
  // Rows of several lines: the page first counts every row at an estimated height.
  const names = ['Weekend Crew', 'Book Club'];
  const lines = world.groups.flatMap((group, at) =>
    Array.from({ length: 40 }, (_, index) => ({ type: 'group', id: group.id, sender: 'bob', body: `${'many words '.repeat(40)}${names[at]} ${index}` })));
  await backend.control('seed', { messages: lines });
  await page.setViewportSize({ width: 800, height: 600 });
  await openAs(page, site, world.users.alice, { chatTools: true });
  const fromEnd = () => page.locator('#messages').evaluate((holder) => holder.scrollHeight - holder.scrollTop - holder.clientHeight);
  for (const name of ['Weekend Crew', 'Book Club', 'Weekend Crew']) {
    await openGroup(page, name);
    await expect(page.locator('#messages .message-text').last()).toContainText(`${name} 39`);
    await expect.poll(fromEnd).toBeLessThan(2);
    // Read from the top before moving on.
    await page.locator('#messages').evaluate((holder) => (holder.scrollTop = 0));
  }
});

test('a direct conversation opened by another module leaves the server and shows the other person', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    ...TWO_IN_A_GROUP,
    spaces: [{ name: 'Night Owl Club', owner: 'alice', channels: [{ name: 'general' }] }],
    groups: [{ direct: true, owner: 'alice', members: ['bob'] }],
  });
  // The stand-in takes the direct-call module's place.
  await page.route('**/beta/dm-calls.js*', (route) => route.abort());
  await page.addInitScript(() => {
    window.roomChanges = 0;
    window.VelmoDirectCalls = { onRoomChange: () => (window.roomChanges += 1) };
  });
  await openAs(page, site, world.users.alice);
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  const before = await page.evaluate(() => window.roomChanges);

  await page.evaluate(() => {
    const core = window.VelmoConnected;
    return core.openDirectRoom(core.getState().groups.find((group) => group.is_direct));
  });
  await expect(page.locator('#crumbChannel')).toHaveText('Bob Builder');
  await expect(page.locator('#crumbSpace')).toHaveText('Conversations');
  await expect(page.locator('#spaceNav')).toBeHidden();
  await expect(page.locator('#threadHeading .velmo-mini-photo')).toHaveText('BB');
  await expect(page.locator('#editGroupBtn')).toBeHidden();
  await expect(page.locator('#conversationDetails button')).toHaveCount(0);
  await expect(page.locator('#messageBody')).toHaveAttribute('placeholder', 'Message Bob Builder…');
  expect(await page.evaluate(() => window.roomChanges)).toBeGreaterThan(before);
  // Only owners and administrators invite, and nobody owns a direct conversation.
  await page.locator('#inviteBtn').click();
  await expect(page.locator('#liveToast')).toHaveText('Only group/workspace admins can invite');
});
