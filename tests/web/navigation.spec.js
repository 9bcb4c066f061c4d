// Navigation and rail: servers in the rail, channels by category, Home, the
// navigation reload and its hooks, stale channel answers, and the join
// dialog for an invite address.
import { expect, test } from './fixtures.js';
import { openAs, PNG_PIXEL, seedWorld, signOutThroughMenu, withoutLiveSocket } from './core-world.js';

const channelNames = (page) =>
  page.locator('#channelList > *').evaluateAll((nodes) =>
    nodes.map((node) => (node.matches('.server-category') ? `[${node.textContent}]` : node.querySelector('.name').textContent)),
  );

test('opening a server selects its first channel; Home clears it again', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }],
    spaces: [
      {
        name: 'Night Owl Club',
        owner: 'alice',
        kind: 'gaming',
        channels: [
          { name: 'general', topic: 'Say hi', category: 'Lobby' },
          { name: 'clips', category: 'Lobby' },
          { name: 'plans', category: 'Crew' },
        ],
      },
      { name: 'Empty Shelf', owner: 'alice' },
    ],
  });
  await openAs(page, site, world.users.alice);
  const owls = page.locator('#spaceRail [title="Night Owl Club"]');
  const shelf = page.locator('#spaceRail [title="Empty Shelf"]');
  await expect(owls).toHaveText('NO');
  await expect(owls).toHaveAttribute('aria-label', 'Open server Night Owl Club');
  await expect(shelf).toHaveText('ES');
  // The rail keeps the order of the server list.
  const order = await page.evaluate(() => window.VelmoConnected.getState().spaces.map((space) => space.name));
  await expect(page.locator('#spaceRail .rail-btn')).toHaveText(order.map((name) => (name === 'Empty Shelf' ? 'ES' : 'NO')));
  await expect(page.locator('#emptyNav')).toBeHidden();
  await expect(page.locator('#spaceNav')).toBeHidden();

  await owls.click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  await expect(page.locator('#spaceKind')).toHaveText('GAMING SPACE');
  await expect(page.locator('#spaceName')).toHaveText('Night Owl Club');
  await expect(page.locator('#spaceName')).toHaveAttribute('role', 'button');
  await expect(page.locator('#spaceName')).toHaveAttribute('title', 'Server settings');
  expect(await channelNames(page)).toEqual(['[Lobby]', 'general', 'clips', '[Crew]', 'plans']);
  await expect(page.locator('#channelList .nav-item.active .name')).toHaveText('general');
  await expect(owls).toHaveClass(/active/);
  await expect(page.locator('#homeNav')).not.toHaveClass(/active/);
  await expect(page.locator('#crumbSpace')).toHaveText('Night Owl Club');
  await expect(page.locator('#threadHeading')).toHaveText('# general');
  await expect(page.locator('#threadSummary')).toHaveText('Say hi');
  await expect(page.locator('#messageBody')).toHaveAttribute('placeholder', 'Message general…');
  await expect(page.locator('#messageBody')).toBeEnabled();
  await expect(page.locator('#messages .empty-thread h2')).toHaveText('No messages yet.');
  await expect(page.locator('#conversationDetails strong')).toHaveText('general');
  await expect(page.locator('#conversationDetails button')).toHaveText('Invite to workspace');

  // A channel without a topic, then a server without channels.
  await page.locator('#channelList .nav-item', { hasText: 'clips' }).click();
  await expect(page.locator('#threadSummary')).toHaveText('A place for conversations.');
  await shelf.click();
  await expect(page.locator('#spaceKind')).toHaveText('TEAM SPACE');
  await expect(page.locator('#crumbSpace')).toHaveText('Empty Shelf');
  await expect(page.locator('#crumbChannel')).toHaveText('Home');
  await expect(page.locator('#messageBody')).toBeDisabled();
  await expect(page.locator('#sendBtn')).toBeDisabled();
  // With no conversation open the thread shows the Home dashboard.
  await expect(page.locator('#messages .velmo-home')).toBeVisible();

  await page.locator('#homeNav').click();
  await expect(page.locator('#spaceKind')).toHaveText('VELMO');
  await expect(page.locator('#spaceName')).toHaveText('Home');
  await expect(page.locator('#spaceNav')).toBeHidden();
  await expect(page.locator('#homeNav')).toHaveClass(/active/);
  await expect(page.locator('#crumbSpace')).toHaveText('Conversations');
  await expect(page.locator('#threadHeading')).toHaveText('Welcome to Velmo');
  await expect(page.locator('#threadSummary')).toHaveText('Choose a channel or group to begin.');
  await expect(page.locator('#messageBody')).toHaveAttribute('placeholder', 'Choose a conversation');
  await expect(page.locator('#messageBody')).toBeDisabled();
  // Home hides the server options; pressed anyway, they explain themselves.
  await expect(page.locator('#spaceMenu')).toBeHidden();
  await page.locator('#spaceMenu').dispatchEvent('click');
  await expect(page.locator('#liveToast')).toHaveText('Choose a workspace to see its settings');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
});

test('a server icon replaces the initials; the server name opens its settings', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'alice' }] });
  const icon = `data:image/png;base64,${PNG_PIXEL.toString('base64')}`;
  await backend.ok('/v1/spaces', { method: 'POST', token: world.users.alice.token, body: { name: 'Pixel Works', icon } });
  // The servers module stands aside for a stand-in that records its calls.
  await page.route('**/beta/servers.js*', (route) => route.abort());
  await page.addInitScript(() => {
    window.settingsOpened = [];
    window.VelmoServers = { settings: (space) => window.settingsOpened.push(space.name) };
  });
  await openAs(page, site, world.users.alice);
  const button = page.locator('#spaceRail .rail-btn');
  await expect(button.locator('img')).toHaveAttribute('alt', 'Pixel Works');
  await expect(button).toHaveText('');
  await button.click();
  await expect(page.locator('#spaceName')).toHaveAttribute('role', 'button');
  await page.locator('#spaceName').click();
  await page.locator('#spaceName').press('Enter');
  expect(await page.evaluate(() => window.settingsOpened)).toEqual(['Pixel Works', 'Pixel Works']);
});

test('groups: the list, opening one outside any server, and reloads after rename or removal', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice' }, { handle: 'bob', displayName: 'Bob' }],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general' }] }],
    groups: [
      { name: 'Weekend Crew', owner: 'alice', members: ['bob'], topic: 'Hikes' },
      { direct: true, owner: 'alice', members: ['bob'] },
    ],
  });
  const [crew] = world.groups;
  const { alice, bob } = world.users;
  await openAs(page, site, bob);
  // The direct conversation is listed by the friends layer, not here.
  await expect(page.locator('#groupList .nav-item .name')).toHaveText(['Weekend Crew']);
  await expect(page.locator('#groupList .nav-item .velmo-mini-photo')).toHaveText('WC');

  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  // Inside a server the sidebar lists only its channels.
  await expect(page.locator('#groupList')).toBeHidden();
  await page.locator('#homeNav').click();
  await page.locator('#groupList .nav-item').click();
  await expect(page.locator('#crumbChannel')).toHaveText('Weekend Crew');
  await expect(page.locator('#crumbSpace')).toHaveText('Conversations');
  await expect(page.locator('#spaceNav')).toBeHidden();
  await expect(page.locator('#threadHeading .velmo-mini-photo')).toHaveText('WC');
  await expect(page.locator('#threadSummary')).toHaveText('Hikes');
  await expect(page.locator('#editGroupBtn')).toBeVisible();
  await expect(page.locator('#groupList .nav-item')).toHaveClass(/active/);
  expect(await page.evaluate(() => window.VelmoConnected.getState().space)).toBeNull();

  // Renamed by its owner: the next reload shows the new name without reopening.
  await backend.ok(`/v1/groups/${crew.id}`, { method: 'PATCH', token: alice.token, body: { name: 'Summit Crew', topic: '' } });
  await page.evaluate(() => window.VelmoConnected.refreshNavigation());
  await expect(page.locator('#threadHeading')).toHaveText('SCSummit Crew');
  await expect(page.locator('#threadSummary')).toHaveText('A place for conversations.');

  // Taken out of the group: the reload drops the conversation and its feed.
  await backend.control('remove-member', { type: 'group', id: crew.id, userId: bob.id });
  await page.evaluate(() => window.VelmoConnected.refreshNavigation());
  await expect(page.locator('#threadHeading')).toHaveText('Welcome to Velmo');
  await expect(page.locator('#groupList .nav-item')).toHaveCount(0);
  expect(await page.evaluate(() => window.VelmoConnected.getState().feed)).toEqual([]);
  // Only a direct conversation is left, and it counts.
  await expect(page.locator('#emptyNav')).toBeHidden();
});

test('a reload after leaving the selected server goes Home; an initial reload always does', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice' }, { handle: 'bob' }],
    spaces: [
      { name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general' }] },
      { name: 'Second Home', owner: 'bob', channels: [{ name: 'lobby' }] },
    ],
  });
  const { bob } = world.users;
  await openAs(page, site, bob);
  const state = () =>
    page.evaluate(() => {
      const { space, room, channels } = window.VelmoConnected.getState();
      return { space: space?.name ?? null, room: room?.name ?? null, channels: channels.length };
    });

  await page.locator('#spaceRail [title="Second Home"]').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# lobby');
  await page.evaluate(() => window.VelmoConnected.refreshNavigation(true));
  await expect(page.locator('#crumbChannel')).toHaveText('Home');
  expect(await state()).toEqual({ space: null, room: null, channels: 0 });

  await page.locator('#spaceRail [title="Night Owl Club"]').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  await backend.control('remove-member', { type: 'space', id: world.spaces[0].id, userId: bob.id });
  await page.evaluate(() => window.VelmoConnected.refreshNavigation());
  expect(await state()).toEqual({ space: null, room: null, channels: 0 });
  await expect(page.locator('#spaceRail .rail-btn')).toHaveText(['SH']);
  await expect(page.locator('#spaceKind')).toHaveText('VELMO');
});

test('a channel list that answers after the user moved to another server is dropped', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice' }],
    spaces: [
      { name: 'Slow Server', owner: 'alice', channels: [{ name: 'slow-one' }] },
      { name: 'Quick Server', owner: 'alice', channels: [{ name: 'quick-one' }] },
    ],
  });
  const [slow] = world.spaces;
  await openAs(page, site, world.users.alice);
  await backend.control('delay', { path: `/v1/spaces/${slow.id}/channels`, ms: 1500 });
  const slowAnswer = page.waitForResponse((response) => response.url().endsWith(`/v1/spaces/${slow.id}/channels`));

  await page.locator('#spaceRail [title="Slow Server"]').click();
  await page.locator('#spaceRail [title="Quick Server"]').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# quick-one');
  await slowAnswer;
  // Give the late answer's handler its turn before looking.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  await expect(page.locator('#channelList .name')).toHaveText(['quick-one']);
  await expect(page.locator('#crumbSpace')).toHaveText('Quick Server');
  const state = await page.evaluate(() => {
    const { space, room, channels } = window.VelmoConnected.getState();
    return { space: space.name, room: room.name, channels: channels.map((channel) => channel.name) };
  });
  expect(state).toEqual({ space: 'Quick Server', room: 'quick-one', channels: ['quick-one'] });
});

test('modules following the navigation are told in order', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice' }],
    spaces: [{ name: 'Night Owl Club', owner: 'alice', channels: [{ name: 'general' }] }],
  });
  // The live layer's own reloads would add feed draws of their own.
  await withoutLiveSocket(page);
  await openAs(page, site, world.users.alice);
  // Every member is recorded, then passed on to the module when the page has
  // it (the live layer).
  await page.evaluate(() => {
    window.calls = [];
    const members = {
      VelmoLive: ['onNavigation', 'onSpace', 'onTextRoom'],
      VelmoShell: ['sync'],
      VelmoFriends: ['onNavigation', 'closeFriendsView'],
      VelmoVoice: ['onSpace', 'closeView'],
    };
    for (const [owner, names] of Object.entries(members)) {
      const module = (window[owner] ??= {});
      for (const name of names) {
        const original = module[name];
        module[name] = (...args) => {
          const [arg] = args;
          window.calls.push(`${owner}.${name}${args.length === 0 ? '' : `(${arg === null ? 'null' : arg.name})`}`);
          return original?.apply(module, args);
        };
      }
    }
  });
  await page.evaluate(() => window.VelmoConnected.refreshNavigation());
  expect(await page.evaluate(() => window.calls.splice(0))).toEqual([
    'VelmoLive.onNavigation',
    'VelmoShell.sync',
    'VelmoFriends.onNavigation',
  ]);

  await page.evaluate(() => window.VelmoConnected.chooseSpace(window.VelmoConnected.getState().spaces[0].id));
  expect(await page.evaluate(() => window.calls.splice(0))).toEqual([
    'VelmoFriends.closeFriendsView',
    'VelmoLive.onSpace(Night Owl Club)',
    'VelmoVoice.onSpace(Night Owl Club)',
    'VelmoVoice.closeView',
    'VelmoFriends.closeFriendsView',
    'VelmoShell.sync',
    'VelmoLive.onTextRoom(general)',
    'VelmoShell.sync',
  ]);

  await page.evaluate(() => window.VelmoConnected.goHome());
  expect(await page.evaluate(() => window.calls.splice(0))).toEqual([
    'VelmoVoice.closeView',
    'VelmoFriends.closeFriendsView',
    'VelmoShell.sync',
    'VelmoLive.onTextRoom(null)',
    'VelmoLive.onSpace(null)',
    'VelmoVoice.onSpace(null)',
  ]);
});

test('an invite address opens the join dialog after each sign-in, not on later reloads', async ({ page, site, backend }) => {
  const user = await backend.signUp();
  await page.route('**/beta/servers.js*', (route) => route.abort());
  await page.addInitScript(() => {
    window.joins = [];
    window.VelmoServers = { join: (...args) => window.joins.push(args) };
  });
  const code = 'ab'.repeat(24);
  await openAs(page, site, user, { query: `?invite=${code}` });
  await expect.poll(() => page.evaluate(() => window.joins)).toEqual([[null, code]]);
  await page.evaluate(() => window.VelmoConnected.refreshNavigation());

  await signOutThroughMenu(page);
  await page.locator('#authEmail').fill(user.email);
  await page.locator('#authPassword').fill(user.password);
  await page.locator('#authSubmit').click();
  await expect(page.locator('#appView')).toBeVisible();
  await expect.poll(() => page.evaluate(() => window.joins.length)).toBe(2);
  expect(await page.evaluate(() => window.joins[1])).toEqual([null, code]);
});
