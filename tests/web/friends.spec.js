// Friends: the sidebar block and its badge, the refresh schedule, requests
// between two people, the Friends screen, the member profile's buttons and
// opening a direct conversation.
import { expect, test } from './fixtures.js';
import { openAs, PNG_PIXEL, seedWorld, signOutThroughMenu } from './core-world.js';
import { holdRequests } from './held-requests.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const START = new Date('2026-03-02T10:00:00Z');
const toast = (page) => page.locator('#liveToast');

// Counts, inside the page, every fetch of the friends data as it starts.
function countFriendLoads() {
  window.friendLoads = 0;
  const original = window.fetch;
  window.fetch = (input, init) => {
    const url = new URL(String(input instanceof Request ? input.url : input), location.href);
    if (url.pathname === '/v1/friends' && (init?.method || 'GET') === 'GET') window.friendLoads += 1;
    return original(input, init);
  };
}
const friendLoads = (page) => page.evaluate(() => window.friendLoads);

async function openPaused(page, site, user) {
  await page.addInitScript(countFriendLoads);
  await page.clock.install({ time: START });
  await page.clock.pauseAt(new Date(START.getTime() + 1_000));
  await openAs(page, site, user);
}

const users = (...handles) => handles.map((handle) => ({ handle, displayName: handle[0].toUpperCase() + handle.slice(1) }));

test('sign-in loads the friends data once; the badge counts incoming requests and the Pending tab lists both kinds', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: users('alice', 'bob', 'carol', 'dave', 'erin'),
    friendRequests: [{ from: 'bob', to: 'alice' }, { from: 'carol', to: 'alice' }, { from: 'dave', to: 'alice' }, { from: 'alice', to: 'erin' }],
  });
  await openPaused(page, site, world.users.alice);
  await expect(page.locator('#velmoFriendsBadge')).toHaveText('3');
  await expect(page.locator('#velmoFriendsBadge')).toBeVisible();
  expect(await friendLoads(page)).toBe(1);
  await expect(page.locator('#velmoDirectList')).toHaveText('No direct messages yet');
  // Direct conversations have their own list; the group list leaves them out.
  await expect(page.locator('.velmo-friends-nav + .nav-caption + #groupList')).toHaveCount(1);

  await page.locator('#velmoFriendsNav').click();
  await expect(page.locator('#messages')).toHaveClass(/velmo-friends-screen/);
  await expect(page.locator('.velmo-friends-empty')).toContainText('Your friends will show up here');
  await page.locator('.velmo-friends-tab', { hasText: 'Pending' }).click();
  await expect(page.locator('.velmo-friends-tab.active')).toHaveText('Pending3');
  const results = page.locator('.velmo-friend-results > *');
  await expect(results).toHaveText([
    'Incoming · 3',
    /Bob.*@bob.*AcceptDecline/, /Carol.*@carol.*AcceptDecline/, /Dave.*@dave.*AcceptDecline/,
    'Sent · 1',
    /Erin.*@erin.*Request sentCancel/,
  ]);
  await expect(page.locator('.velmo-friends-empty')).toHaveCount(0);

  // Declining the last incoming request hides the badge.
  for (const name of ['Bob', 'Carol', 'Dave']) {
    await page.locator('.velmo-friend-row', { hasText: name }).getByRole('button', { name: 'Decline' }).click();
    await expect(toast(page)).toHaveText('Request declined');
  }
  await expect(page.locator('#velmoFriendsBadge')).toBeHidden();
  await expect(page.locator('.velmo-friends-tab', { hasText: 'Pending' })).toHaveText('Pending');
});

test('refresh: a tick 16 s after a load loads, one 10 s after does not, and a hidden page stays idle', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice') });
  await openPaused(page, site, world.users.alice);
  await expect.poll(() => friendLoads(page)).toBe(1);
  // A forced load that has run to its end. One asked for while another load
  // is still under way is skipped, so it is asked for again once that one is over.
  const forcedLoad = async () => {
    const before = await friendLoads(page);
    await expect.poll(async () => {
      await page.evaluate(() => window.VelmoFriends.refresh(true));
      return friendLoads(page);
    }).toBe(before + 1);
  };

  // The timer ticks 20 s after the script ran; a forced load 4 s in makes that tick 16 s after it.
  await page.clock.runFor(4_000);
  await forcedLoad();
  await page.clock.runFor(16_000);
  expect(await friendLoads(page)).toBe(3);

  await page.clock.runFor(10_000);
  await forcedLoad();
  await page.clock.runFor(10_000);
  expect(await friendLoads(page)).toBe(4);

  // A navigation reload within 20 s of a load only redraws the list.
  await page.evaluate(() => window.VelmoConnected.refreshNavigation());
  expect(await friendLoads(page)).toBe(4);

  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' }));
  await page.clock.runFor(40_000);
  expect(await friendLoads(page)).toBe(4);
  await page.evaluate(() => delete document.visibilityState);
  await page.clock.runFor(20_000);
  expect(await friendLoads(page)).toBe(5);
});

test('two people: a request by username, accepted under Pending, then Message opens the conversation', async ({ page, site, backend, browser }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob') });
  const sent = [];
  page.on('request', (request) => request.url().endsWith('/v1/friends/requests') && sent.push(request.postDataJSON()));
  await openPaused(page, site, world.users.alice);

  await page.locator('#velmoFriendsNav').click();
  await page.locator('.velmo-add-friend').click();
  const field = page.locator('.velmo-friend-input');
  await field.fill('nobody_here');
  await page.locator('.velmo-friend-submit').click();
  await expect(page.locator('.velmo-friend-form-feedback')).toHaveText('No Velmo member uses that username');
  await expect(field).toHaveValue('nobody_here');
  await expect(page.locator('#appView')).toBeVisible();

  await field.fill(' @bob ');
  await page.locator('.velmo-friend-submit').click();
  await expect(toast(page)).toHaveText('Friend request sent to @bob');
  await expect(field).toHaveValue('');
  expect(sent).toEqual([{ handle: 'nobody_here' }, { handle: 'bob' }]);

  const bobContext = await browser.newContext({ ignoreHTTPSErrors: true });
  const bob = await bobContext.newPage();
  await openAs(bob, site, world.users.bob);
  await expect(bob.locator('#velmoFriendsBadge')).toHaveText('1');
  await bob.locator('#velmoFriendsNav').click();
  await bob.locator('.velmo-friends-tab', { hasText: 'Pending' }).click();
  await bob.locator('.velmo-friend-row', { hasText: '@alice' }).getByRole('button', { name: 'Accept' }).click();
  await expect(toast(bob)).toHaveText('You are now friends');
  await expect(bob.locator('.velmo-friends-empty')).toContainText('No pending friend requests');
  await bobContext.close();

  // Alice's next tick loads the new friend into the screen she has open.
  await page.locator('.velmo-friends-tab', { hasText: 'All friends' }).click();
  await page.clock.runFor(20_000);
  const row = page.locator('.velmo-friend-row', { hasText: '@bob' });
  await row.getByRole('button', { name: 'Message' }).click();
  const item = page.locator('.velmo-direct-item');
  await expect(item).toHaveClass(/active/);
  await expect(item).toHaveAttribute('aria-label', 'Open private message with Bob');
  await expect(item.locator('.velmo-direct-label')).toHaveText('Bob@bob');
  await expect(page.locator('#messages')).not.toHaveClass(/velmo-friends-screen/);
  await expect(page.locator('#threadHeading')).toHaveText(/Bob$/);
  await expect(page.locator('#groupList .nav-item')).toHaveCount(0);
});

// Runs `cause` and waits until the Friends screen has been drawn anew.
async function redrawnBy(page, cause) {
  await page.evaluate(() => { document.querySelector('.velmo-friends-page').dataset.before = 'redraw'; });
  await cause();
  await expect(page.locator('.velmo-friends-page[data-before]')).toHaveCount(0);
}

test('redraws keep the add form: the refusal, the typed name and the caret stay until the field is edited', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob') });
  await backend.ok('/v1/preferences', { method: 'PATCH', token: world.users.bob.token, body: { allowFriendRequests: false } });
  // The sign-in's load answers only after the refusal has been shown.
  const releaseLoad = await holdRequests(page, '**/v1/friends');
  await openPaused(page, site, world.users.alice);
  await page.locator('#velmoFriendsNav').click();
  await page.locator('.velmo-add-friend').click();
  const field = page.locator('.velmo-friend-input');
  const status = page.locator('.velmo-friend-form-feedback');
  const refusal = '@bob is not accepting friend requests';
  await field.fill('@bob');
  await field.press('Enter');
  await expect(status).toHaveText(refusal);
  await field.evaluate((input) => input.setSelectionRange(1, 3));

  const expectKept = async () => {
    await expect(status).toHaveText(refusal);
    await expect(field).toHaveValue('@bob');
    await expect(field).toBeFocused();
    expect(await field.evaluate((input) => [input.selectionStart, input.selectionEnd])).toEqual([1, 3]);
  };
  await redrawnBy(page, releaseLoad);
  await expectKept();
  for (const redraw of [() => window.VelmoFriends.refresh(true), () => window.VelmoShell.home()]) {
    await redrawnBy(page, () => page.evaluate(redraw));
    await expectKept();
  }
  await page.locator('.velmo-friends-tab', { hasText: 'Pending' }).click();
  await page.locator('.velmo-friends-tab', { hasText: 'Add friend' }).click();
  await expect(status).toHaveText(refusal);
  await expect(field).toHaveValue('@bob');

  await field.press('End');
  await field.press('x');
  await expect(status).toHaveText('');

  // Leaving the screen forgets the form.
  await page.locator('#velmoFriendsNav').click();
  await page.locator('.velmo-add-friend').click();
  await expect(field).toHaveValue('');
});

test('a send under way when a load redraws the screen stays locked, and its refusal is shown', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice') });
  await openPaused(page, site, world.users.alice);
  await page.locator('#velmoFriendsNav').click();
  await page.locator('.velmo-add-friend').click();
  const releaseSend = await holdRequests(page, '**/v1/friends/requests');
  await page.locator('.velmo-friend-input').fill('nobody_here');
  await page.locator('.velmo-friend-input').press('Enter');
  const submit = page.locator('.velmo-friend-submit');
  await expect(submit).toBeDisabled();
  // The sign-in's load may still be under way, then its answer redraws.
  await redrawnBy(page, () => page.evaluate(() => window.VelmoFriends.refresh(true)));
  await expect(submit).toBeDisabled();
  releaseSend();
  await expect(page.locator('.velmo-friend-form-feedback')).toHaveText('No Velmo member uses that username');
  await expect(submit).toBeEnabled();
});

test('redraws keep the All friends filter: every key typed around a load lands in the field, at the caret, and the focus stays', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob', 'carol'), friends: [['alice', 'bob'], ['alice', 'carol']] });
  await openPaused(page, site, world.users.alice);
  await page.locator('#velmoFriendsNav').click();
  await expect(page.locator('.velmo-friend-row')).toHaveCount(2);
  const filter = page.locator('.velmo-discovery-input');
  const load = () => page.evaluate(() => window.VelmoFriends.refresh(true));
  // The keyboard, not fill(): keys go wherever the focus is.
  await filter.click();
  await page.keyboard.type('carl');
  await page.keyboard.press('ArrowLeft');
  await redrawnBy(page, load);
  await page.keyboard.type('o');
  await expect(filter).toHaveValue('carol');
  await expect(filter).toBeFocused();
  await expect(page.locator('.velmo-friend-row:visible')).toHaveText([/@carol/]);

  await filter.evaluate((input) => input.setSelectionRange(1, 4, 'backward'));
  await redrawnBy(page, load);
  await expect(filter).toBeFocused();
  expect(await filter.evaluate((input) => [input.selectionStart, input.selectionEnd, input.selectionDirection])).toEqual([1, 4, 'backward']);
  await page.keyboard.type('h');
  await expect(filter).toHaveValue('chl');
});

test('member profile: Accept request turns into Message after the reload; the own profile has no buttons', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob', 'carol'), friendRequests: [{ from: 'bob', to: 'alice' }] });
  await openAs(page, site, world.users.alice);
  await expect(page.locator('#velmoFriendsBadge')).toHaveText('1');
  const actions = page.locator('#memberProfileCard .velmo-member-actions');

  await page.evaluate(() => window.VelmoConnected.showMemberProfile('bob'));
  await actions.getByRole('button', { name: 'Accept request' }).click();
  await expect(toast(page)).toHaveText('You are now friends');
  await expect(actions).toHaveText('Message');
  await expect(page.locator('#velmoFriendsBadge')).toBeHidden();
  await actions.getByRole('button', { name: 'Message' }).click();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(page.locator('.velmo-direct-item.active')).toHaveText(/Bob/);

  await page.evaluate(() => window.VelmoConnected.showMemberProfile('carol'));
  await actions.getByRole('button', { name: '+ Add friend' }).click();
  await expect(toast(page)).toHaveText('Friend request sent');
  await expect(actions).toHaveText('Friend request sent');

  await page.evaluate(() => window.VelmoConnected.showMemberProfile('alice'));
  await expect(page.locator('#memberProfileCard .velmo-profile-card')).toBeVisible();
  await expect(actions).toHaveCount(0);
});

test('a conversation missing after the navigation reload is told, and the profile stays open', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob'), friends: [['alice', 'bob']] });
  await openAs(page, site, world.users.alice);
  await page.route('**/v1/groups', (route) => route.fulfill({ json: { groups: [] } }));
  await page.evaluate(() => window.VelmoConnected.showMemberProfile('bob'));
  await page.locator('.velmo-member-actions').getByRole('button', { name: 'Message' }).click();
  await expect(toast(page)).toHaveText('Conversation did not appear. Try again.');
  await expect(page.locator('#memberProfileCard')).toBeVisible();
});

test('hostile names render as text in the lists; a request id holding "../x" is sent encoded', async ({ page, site, backend }) => {
  const names = HOSTILE_STRINGS.slice(0, 3);
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }, ...names.map((displayName, at) => ({ handle: `hostile${at}`, displayName }))],
    friends: [['alice', 'hostile0']],
    friendRequests: [{ from: 'hostile1', to: 'alice' }, { from: 'alice', to: 'hostile2' }],
    groups: [{ owner: 'alice', direct: true, members: ['hostile0'] }],
  });
  await openAs(page, site, world.users.alice);
  await expect(page.locator('.velmo-direct-label strong')).toHaveText(names[0]);
  await page.locator('#velmoFriendsNav').click();
  await expect(page.locator('.velmo-friend-name strong')).toHaveText([names[0]]);
  await page.locator('.velmo-friends-tab', { hasText: 'Pending' }).click();
  await expect(page.locator('.velmo-friend-name strong')).toHaveText([names[1], names[2]]);
  await page.locator('#velmoNewDm').click();
  await expect(page.locator('.velmo-picker-identity strong')).toHaveText([names[0]]);
  for (const node of await page.locator('.velmo-friend-name strong, .velmo-direct-label strong, .velmo-picker-identity strong').all()) {
    await expect(node).toHaveClass(/velmo-user-text/);
  }
  await expectInert(page);
  await page.keyboard.press('Escape');

  const answer = await backend.ok('/v1/friends', { token: world.users.alice.token });
  answer.incoming[0].request_id = '../x';
  await page.route('**/v1/friends', (route) => (route.request().method() === 'GET' ? route.fulfill({ json: answer }) : route.fallback()));
  const sentTo = [];
  page.on('request', (request) => request.method() === 'PATCH' && sentTo.push(new URL(request.url()).pathname));
  await page.evaluate(() => window.VelmoFriends.refresh(true));
  await page.locator('.velmo-friend-row', { hasText: '@hostile1' }).getByRole('button', { name: 'Accept' }).click();
  await expect(toast(page)).toHaveText('Friend request not found');
  expect(sentTo).toEqual(['/v1/friends/requests/..%2Fx']);
});

test('pictures: each redraw fetches the friend\'s picture anew and frees every address it made', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob'), friends: [['alice', 'bob']], groups: [{ owner: 'alice', direct: true, members: ['bob'] }] });
  await backend.ok(`/v1/media/user/${world.users.bob.id}/avatar`, { method: 'POST', token: world.users.bob.token, body: { mime: 'image/png', data: PNG_PIXEL.toString('base64') } });
  await page.addInitScript(() => {
    window.addresses = { made: new Set(), freed: new Set() };
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = (blob) => { const address = createObjectURL(blob); window.addresses.made.add(address); return address; };
    URL.revokeObjectURL = (address) => { window.addresses.freed.add(address); revokeObjectURL(address); };
  });
  await page.clock.install();
  await openAs(page, site, world.users.alice);
  await page.locator('#velmoFriendsNav').click();
  const unfreed = () => page.evaluate(() => [...window.addresses.made].filter((address) => !window.addresses.freed.has(address)).length);
  const made = () => page.evaluate(() => window.addresses.made.size);
  await expect(page.locator('.velmo-direct-avatar img')).toHaveCount(1);
  await expect(page.locator('.velmo-friend-photo img')).toHaveCount(1);
  await expect.poll(unfreed).toBe(0);
  const before = await made();
  await page.clock.runFor(20_000);
  await expect.poll(made).toBeGreaterThanOrEqual(before + 2);
  await expect(page.locator('.velmo-friend-photo img')).toHaveCount(1);
  await expect.poll(unfreed).toBe(0);
});

test('a load still under way at sign-out is dropped when it lands', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: users('alice', 'bob'), friendRequests: [{ from: 'bob', to: 'alice' }] });
  await openAs(page, site, world.users.alice);
  await expect(page.locator('#velmoFriendsBadge')).toHaveText('1');
  // The module awaits this same promise, so its handling is done once the flag is up.
  await page.evaluate(() => {
    const core = window.VelmoConnected;
    const request = core.request;
    core.request = (path, ...rest) => request(path, ...rest).finally(() => {
      if (path === '/v1/friends') window.friendsSettled = (window.friendsSettled ?? 0) + 1;
    });
  });
  // The load is held until the sign-out has finished, then answers as it would have.
  const answer = await backend.ok('/v1/friends', { token: world.users.alice.token });
  const release = await holdRequests(page, '**/v1/friends', (route) => route.fulfill({ json: answer }));
  await page.evaluate(() => { window.VelmoFriends.refresh(true); });
  await signOutThroughMenu(page);
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('#liveToast')).toHaveText('Signed out');
  release();
  await expect.poll(() => page.evaluate(() => window.friendsSettled)).toBe(1);
  expect(await page.evaluate(() => window.VelmoFriends.getData())).toEqual({ friends: [], incoming: [], outgoing: [] });
  await expect(page.locator('#velmoFriendsBadge')).toBeHidden();
});

test('blocked by Alice, Bob is refused on Message with the backend\'s words and finds no Alice in Find people', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: users('alice', 'bob', 'carol'),
    friends: [['alice', 'bob']],
    spaces: [{ name: 'Book Club', owner: 'alice', members: ['bob', 'carol'] }],
  });
  await openPaused(page, site, world.users.bob);
  await page.locator('#velmoFriendsNav').click();
  const row = page.locator('.velmo-friend-row', { hasText: '@alice' });
  await expect(row).toBeVisible();
  await backend.ok('/v1/safety/blocks', { method: 'POST', token: world.users.alice.token, body: { handle: 'bob' } });

  await row.getByRole('button', { name: 'Message' }).click();
  await expect(toast(page)).toHaveText('You can only message your friends directly');
  await expect(page.locator('.velmo-direct-item')).toHaveCount(0);

  await page.locator('#searchMembers').click();
  const found = page.locator('#mdResults .md-person');
  await expect(found).toHaveText([/Carol.*@carol/]);
  await page.locator('#mdQuery').fill('alice');
  await page.keyboard.press('Enter');
  await expect(page.locator('#mdResults')).toContainText('No matching members');
  await expect(found).toHaveCount(0);
});
