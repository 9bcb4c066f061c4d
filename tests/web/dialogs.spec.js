// The core dialogs: new channel, new group, invite, group settings, member
// lookup, the profile form and the fallback sign-in forms, and their
// hand-over to the modules that replace them.
import { expect, test } from './fixtures.js';
import { openAs, PNG_PIXEL, seedWorld } from './core-world.js';

const PEOPLE = [
  { handle: 'alice', displayName: 'Alice Liddell' },
  { handle: 'bob', displayName: 'Bob Builder' },
  { handle: 'carol', displayName: 'Carol' },
  { handle: 'dave', displayName: 'Dave' },
];

const SHARED = {
  users: PEOPLE,
  spaces: [{ name: 'Night Owl Club', owner: 'alice', members: ['bob'], channels: [{ name: 'general' }] }],
  groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
};

const pngFile = { name: 'pixel.png', mimeType: 'image/png', buffer: PNG_PIXEL };

// Bodies of the requests a page sends to paths ending in `suffix`.
function recordBodies(page, method, suffix) {
  const bodies = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (request.method() === method && path.endsWith(suffix)) bodies.push({ path, body: request.postDataJSON() });
  });
  return bodies;
}

const toast = (page) => page.locator('#liveToast');
// The details aside shows only while a drawer opens the fourth column.
const showDetails = (page) => page.evaluate(() => document.getElementById('appView').classList.add('context-details-open'));
const overlay = (page) => page.locator('#liveOverlay');

test('new text channel: the typed name is normalised and the channel opens; refusals open nothing', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, SHARED);
  const posts = recordBodies(page, 'POST', '/channels');
  await openAs(page, site, world.users.alice);
  await page.evaluate(() => window.VelmoConnected.makeChannel());
  await expect(toast(page)).toHaveText('Choose a workspace');
  await expect(overlay(page)).not.toHaveClass(/open/);

  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  await page.locator('#newChannel').click();
  await expect(page.locator('#liveModal h2')).toHaveText('New text channel');
  await page.locator('#channelName').fill('!!!');
  await page.locator('#liveModal').getByRole('button', { name: 'Create channel' }).click();
  await expect(page.locator('#modalError')).toHaveText('Channel name needs a letter or digit');
  await expect(page.locator('#liveModal').getByRole('button', { name: 'Create channel' })).toBeEnabled();

  await page.locator('#channelName').fill('Release Notes 2.0');
  await page.locator('#liveModal').getByRole('button', { name: 'Create channel' }).click();
  await expect(page.locator('#crumbChannel')).toHaveText('# release-notes-2-0');
  await expect(overlay(page)).not.toHaveClass(/open/);
  await expect(page.locator('#channelList .nav-item.active .name')).toHaveText('release-notes-2-0');
  expect(posts.map((post) => post.body)).toEqual([
    { name: '---', topic: '' },
    { name: 'release-notes-2-0', topic: '' },
  ]);

  const bob = await (await browser.newContext()).newPage();
  await openAs(bob, site, world.users.bob);
  await bob.locator('#spaceRail .rail-btn').click();
  await expect(bob.locator('#crumbChannel')).toHaveText('# general');
  await bob.locator('#newChannel').click();
  await expect(toast(bob)).toHaveText('Channel management permission required');
  await expect(overlay(bob)).not.toHaveClass(/open/);
  await bob.context().close();
});

test('new group: members parsed from the typed list, the group opens outside any server', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, SHARED);
  const posts = recordBodies(page, 'POST', '/v1/groups');
  await openAs(page, site, world.users.alice);
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');

  // The sidebar hides the entry inside a server; the dialog still leaves it.
  await page.locator('#newGroup').dispatchEvent('click');
  await expect(page.locator('#liveModal h2')).toHaveText('New group chat');
  await page.locator('#groupName').fill(' Trip Planning ');
  await page.locator('#groupTopic').fill('  Where next? ');
  await page.locator('#groupMembers').fill('@nobody_here');
  await page.getByRole('button', { name: 'Create group' }).click();
  await expect(page.locator('#modalError')).toHaveText('No Velmo member uses the handle @nobody_here');

  await page.locator('#groupMembers').fill(' @bob, ,carol ');
  await page.getByRole('button', { name: 'Create group' }).click();
  await expect(toast(page)).toHaveText('Group created with 2 invited member(s)');
  await expect(page.locator('#crumbChannel')).toHaveText('Trip Planning');
  await expect(page.locator('#threadSummary')).toHaveText('Where next?');
  await expect(page.locator('#spaceName')).toHaveText('Home');
  await expect(page.locator('#groupList .nav-item.active .name')).toHaveText('Trip Planning');
  expect(posts.at(-1).body).toEqual({ name: 'Trip Planning', topic: 'Where next?', members: ['bob', 'carol'] });
  const state = await page.evaluate(() => {
    const { space, channels, room } = window.VelmoConnected.getState();
    return { space, channels: channels.length, room: room.type };
  });
  expect(state).toEqual({ space: null, channels: 0, room: 'group' });
});

test('invite: the target follows the open conversation, "@" is accepted, only admins may invite', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, SHARED);
  const [space] = world.spaces;
  const [crew] = world.groups;
  const invites = recordBodies(page, 'POST', '/invite');
  await openAs(page, site, world.users.alice);
  // Hidden at Home; pressed anyway, it explains itself.
  await expect(page.locator('#inviteBtn')).toBeHidden();
  await page.locator('#inviteBtn').dispatchEvent('click');
  await expect(toast(page)).toHaveText('Select a group or workspace');

  const invite = async (handle) => {
    await page.locator('#inviteBtn').click();
    await expect(page.locator('#liveModal h2')).toHaveText('Invite Velmo member');
    await page.locator('#inviteHandle').fill(handle);
    await page.getByRole('button', { name: 'Invite member' }).click();
  };
  await page.locator('#spaceRail .rail-btn').click();
  await expect(page.locator('#crumbChannel')).toHaveText('# general');
  await invite('@carol');
  await expect(toast(page)).toHaveText('Member added to Night Owl Club');

  await page.locator('#homeNav').click();
  await page.locator('#groupList .nav-item').click();
  await expect(page.locator('#crumbChannel')).toHaveText('Weekend Crew');
  await invite('dave');
  await expect(toast(page)).toHaveText('Member added to Weekend Crew');
  await invite('@dave');
  await expect(page.locator('#modalError')).toHaveText('@dave is already a member');
  expect(invites).toEqual([
    { path: `/v1/spaces/${space.id}/invite`, body: { handle: '@carol' } },
    { path: `/v1/groups/${crew.id}/invite`, body: { handle: 'dave' } },
    { path: `/v1/groups/${crew.id}/invite`, body: { handle: '@dave' } },
  ]);
  const carolSpaces = await backend.ok('/v1/spaces', { token: world.users.carol.token });
  expect(carolSpaces.spaces.map((entry) => entry.name)).toEqual(['Night Owl Club']);

  const bob = await (await browser.newContext()).newPage();
  await openAs(bob, site, world.users.bob);
  await bob.locator('#groupList .nav-item').click();
  await expect(bob.locator('#crumbChannel')).toHaveText('Weekend Crew');
  await bob.locator('#inviteBtn').click();
  await expect(toast(bob)).toHaveText('Only group/workspace admins can invite');
  await expect(overlay(bob)).not.toHaveClass(/open/);
  await bob.context().close();
});

test('group settings: staff rename and set or remove the picture; a plain member can only list members', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, SHARED);
  page.on('dialog', (dialog) => dialog.accept());
  await openAs(page, site, world.users.alice);
  await page.locator('#groupList .nav-item').click();
  await page.locator('#editGroupBtn').click();
  await expect(page.locator('#liveModal h2')).toHaveText('Group settings');
  await expect(page.locator('#groupHeadName')).toHaveText('Weekend Crew');
  await expect(page.locator('#groupPicturePreview')).toHaveText('WC');
  await expect(page.locator('#editGroupName')).toHaveValue('Weekend Crew');
  await page.locator('#editGroupName').fill('  Summit Crew ');
  await page.locator('#editGroupTopic').fill('Peaks only');
  await page.locator('#groupAvatarUpload').setInputFiles(pngFile);
  await page.locator('#saveGroup').click();
  await expect(toast(page)).toHaveText('Group picture synced to all members');
  await expect(page.locator('#threadHeading')).toHaveText('Summit Crew');
  await expect(page.locator('#threadHeading .velmo-mini-photo img')).toHaveCount(1);
  await expect(page.locator('#groupList .nav-item .name')).toHaveText('Summit Crew');
  await expect(page.locator('#threadSummary')).toHaveText('Peaks only');

  await page.locator('#editGroupBtn').click();
  await expect(page.locator('#groupPicturePreview img')).toHaveCount(1);
  await page.locator('#deleteGroupPic').click();
  await expect(toast(page)).toHaveText('Group picture removed');
  await expect(page.locator('#threadHeading .velmo-mini-photo')).toHaveText('SC');

  await page.locator('#editGroupBtn').click();
  await page.locator('#groupMembersBtn').click();
  await expect(page.locator('#liveModal h2')).toHaveText('Group members');
  await expect(page.locator('#peopleList .live-person')).toHaveText([
    'ALAlice Liddell ( @alice ) · owner',
    'BBBob Builder ( @bob ) · member',
  ]);

  const bob = await (await browser.newContext()).newPage();
  await openAs(bob, site, world.users.bob);
  await bob.locator('#groupList .nav-item').click();
  await bob.locator('#editGroupBtn').click();
  for (const id of ['editGroupName', 'editGroupTopic', 'groupAvatarUpload', 'addGroupMember', 'deleteGroupPic', 'saveGroup']) {
    await expect(bob.locator(`#${id}`), id).toBeDisabled();
  }
  await bob.locator('#groupMembersBtn').click();
  await expect(bob.locator('#peopleList .live-person')).toHaveCount(2);
  await bob.context().close();
});

test('member lookup takes the handle with or without "@"; loaded modules take over the core forms', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, SHARED);
  const lookups = [];
  page.on('request', (request) => request.url().includes('/v1/people?') && lookups.push(new URL(request.url()).search));
  await openAs(page, site, world.users.alice, { friends: false });
  await page.locator('#searchMembers').click();
  await expect(page.locator('#liveModal h2')).toHaveText('Find Velmo member');
  for (const [typed, shown] of [
    ['@bob', 'Bob Builder · @bob'],
    ['bob', 'Bob Builder · @bob'],
    ['nobody', 'No user found with that handle'],
  ]) {
    // Cleared first, so each answer is awaited before the next lookup.
    await page.locator('#lookupResult').evaluate((line) => (line.textContent = ''));
    await page.locator('#lookupHandle').fill(typed);
    await page.getByRole('button', { name: 'Look up' }).click();
    await expect(page.locator('#lookupResult')).toHaveText(shown);
  }
  expect(lookups).toEqual(['?handle=bob', '?handle=bob', '?handle=nobody']);
  await page.locator('#modalClose').click();

  await showDetails(page);
  await page.evaluate(() => {
    window.takenOver = [];
    window.VelmoDiscovery = { open: () => window.takenOver.push('discovery') };
    window.VelmoSecurity.addPasskey = () => window.takenOver.push('passkey');
    window.VelmoProfileStudio = { open: () => window.takenOver.push('studio') };
  });
  for (const id of ['#searchMembers', '#backupPasskeyBtn', '#editProfileBtn', '#accountBtn']) await page.locator(id).click();
  expect(await page.evaluate(() => window.takenOver)).toEqual(['discovery', 'passkey', 'studio', 'studio']);
  await expect(overlay(page)).not.toHaveClass(/open/);
});

test('profile form: saves name, about and status; uploads and removes the avatar', async ({ page, site, backend }) => {
  const user = await backend.signUp({ displayName: 'Alice Liddell' });
  const patches = recordBodies(page, 'PATCH', '/v1/profile');
  page.on('dialog', (dialog) => dialog.accept());
  await openAs(page, site, user, { friends: false });
  // Without the friends module the account button opens the profile form.
  await page.locator('#accountBtn').click();
  await expect(page.locator('#liveModal h2')).toHaveText('Your Velmo profile');
  await expect(page.locator('#myProfilePreview .velmo-profile-details strong')).toHaveText('Alice Liddell');
  await expect(page.locator('#profileDisplayName')).toHaveValue('Alice Liddell');
  await expect(page.locator('#profileStatus')).toHaveValue('available');
  await expect(page.locator('#enablePassword')).toHaveText('Email login enabled');
  await expect(page.locator('#enablePassword')).toBeDisabled();

  await page.locator('#profileDisplayName').fill('Alice L.');
  await page.locator('#profileAbout').fill('Down the rabbit hole');
  await page.locator('#profileStatus').selectOption('busy');
  await page.locator('#profileAvatarUpload').setInputFiles(pngFile);
  await page.getByRole('button', { name: 'Save profile' }).click();
  await expect(toast(page)).toHaveText('Profile pictures synced across devices');
  await expect(page.locator('#myName')).toHaveText('Alice L.');
  await expect(page.locator('#accountBtn img')).toHaveCount(1);
  expect(patches.map((patch) => patch.body)).toEqual([{ displayName: 'Alice L.', about: 'Down the rabbit hole', status: 'busy' }]);

  await showDetails(page);
  await page.locator('#editProfileBtn').click();
  await expect(page.locator('#profileAbout')).toHaveValue('Down the rabbit hole');
  await page.locator('#removeAvatar').click();
  await expect(toast(page)).toHaveText('Avatar removed');
  await expect(page.locator('#accountBtn')).toHaveText('AL');
  await expect(page.locator('#myProfilePreview .velmo-profile-photo img')).toHaveCount(0);
  await page.getByRole('button', { name: 'Save profile' }).click();
  await expect(toast(page)).toHaveText('Profile saved');
});

test('fallback sign-in forms send no proof, so the backend refuses and the user sees why', async ({ page, site, backend }) => {
  // A passkey-style account: no password yet.
  const world = await seedWorld(backend, { users: [{ handle: 'pat', displayName: 'Pat' }] });
  const enables = recordBodies(page, 'POST', '/v1/auth/password/enable');
  const options = recordBodies(page, 'POST', '/v1/auth/passkey/options');
  // Without the security module, whose forms would take these over.
  await page.route('**/beta/security-ui.js*', (route) => route.abort());
  await openAs(page, site, world.users.pat);
  await showDetails(page);
  await page.locator('#editProfileBtn').click();
  await expect(page.locator('#enablePassword')).toHaveText('Enable email login');
  await page.locator('#enablePassword').click();
  await expect(page.locator('#liveModal h2')).toHaveText('Add email and password');
  await page.locator('#enableEmail').fill('  Pat@Example.TEST ');
  await page.locator('#enableSecret').fill('correct horse battery');
  await page.locator('#enableSecret2').fill('correct horse batterx');
  await page.getByRole('button', { name: 'Enable email login' }).click();
  await expect(page.locator('#modalError')).toHaveText("Passwords don't match");
  expect(enables).toEqual([]);

  await page.locator('#enableSecret2').fill('correct horse battery');
  await page.getByRole('button', { name: 'Enable email login' }).click();
  await expect(page.locator('#modalError')).toHaveText('Confirm your identity before changing how you sign in');
  expect(enables.map((entry) => entry.body)).toEqual([{ email: 'pat@example.test', password: 'correct horse battery' }]);
  await page.locator('#modalClose').click();

  await page.locator('#backupPasskeyBtn').click();
  await expect(toast(page)).toHaveText('Confirm your identity before changing how you sign in');
  expect(options.map((entry) => entry.body)).toEqual([{}]);
  const me = await backend.ok('/v1/me', { token: world.users.pat.token });
  expect(me.profile.password_enabled).toBe(false);
});
