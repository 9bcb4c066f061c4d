// Roles, member roles and channel overrides in the settings console; kicks,
// bans, the audit log and deleting a server.
import { expect, test } from './fixtures.js';
import { openConsole } from './server-console.js';
import { openAs, seedWorld } from './core-world.js';
import { expectInert, HOSTILE_STRINGS as H } from './hostile-strings.js';


const memberRow = (page, name) => page.locator('#serverAdmin .sa-row').filter({ has: page.locator('strong', { hasText: name }) });
const errorLine = (page) => page.locator('#saError');

// olga owns; bob manages roles at position 5; dave and erin are plain members.
const WORLD = {
  users: ['olga', 'bob', 'dave', 'erin'].map((handle) => ({ handle, displayName: handle[0].toUpperCase() + handle.slice(1) })),
  spaces: [{
    name: 'Guild', owner: 'olga',
    roles: [{ name: 'Managers', position: 5, color: '#3366aa', permissions: ['manageRoles', 'manageChannels', 'kick'] }],
    members: [{ handle: 'bob', roles: ['Managers'] }, 'dave', 'erin'],
    channels: [{ name: 'general' }, { name: 'staff' }],
    voiceRooms: [{ name: 'Lounge' }],
  }],
};

test('roles: create with rights, a lower manager\'s bounds and locked boxes, and an assigned role that lets its holder kick', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const [space] = world.spaces;
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Guild', 'roles');
  await expect(page.locator('.sa-row').first()).toContainText('Every member starts with view, send and voice permissions.');
  await page.getByRole('button', { name: 'Create role' }).click();
  await expect(page.getByLabel('Hierarchy position (1–999)')).toHaveValue('10');
  await expect(page.getByLabel('Hierarchy position (1–999)')).toHaveAttribute('max', '999');
  await page.getByLabel('Role name').fill('Mods');
  await page.getByLabel('Kick members').check();
  await page.getByLabel('Ban members').check();
  await page.locator('form').getByRole('button', { name: 'Create role' }).click();
  const mods = page.locator('.sa-role-row').filter({ hasText: 'Mods' });
  await expect(mods.locator('.sa-subline')).toHaveText('Hierarchy 10 · Kick members, Ban members');
  await expect(page.locator('.sa-role-row strong')).toHaveText(['Mods', 'Managers']);

  // Mods at 10 sits above bob; move it to 3 so bob can work on it.
  await mods.getByRole('button', { name: 'Edit' }).click();
  await page.getByLabel('Hierarchy position (1–999)').fill('3');
  await page.getByRole('button', { name: 'Save role' }).click();
  await expect(mods.locator('.sa-subline')).toHaveText('Hierarchy 3 · Kick members, Ban members');

  // The owner hands Mods to dave through the member editor.
  await page.locator('[data-tab="members"]').click();
  await expect(memberRow(page, 'Olga').locator('button')).toHaveCount(0);
  await memberRow(page, 'Dave').getByRole('button', { name: 'Roles' }).click();
  await expect(page.locator('.sa-intro')).toHaveText('Assign roles to @dave. Higher roles cannot be changed.');
  await page.getByLabel('Mods').check();
  await page.getByRole('button', { name: 'Save assigned roles' }).click();
  await expect(memberRow(page, 'Dave').locator('.sa-subline')).toHaveText('@dave · member · Mods');

  // Bob (rank 5, without ban): default and maximum 4; Ban is locked, and
  // saving Mods keeps it.
  const bobContext = await browser.newContext();
  const bobPage = await bobContext.newPage();
  await openAs(bobPage, site, world.users.bob);
  await openConsole(bobPage, 'Guild', 'roles');
  await bobPage.getByRole('button', { name: 'Create role' }).click();
  const position = bobPage.getByLabel('Hierarchy position (1–999)');
  await expect(position).toHaveValue('4');
  await expect(position).toHaveAttribute('max', '4');
  await expect(bobPage.getByLabel('Ban members')).toBeDisabled();
  await bobPage.getByRole('button', { name: '← Back' }).click();
  await bobPage.locator('.sa-role-row').filter({ hasText: 'Mods' }).getByRole('button', { name: 'Edit' }).click();
  await expect(bobPage.getByLabel('Ban members')).toBeChecked();
  await expect(bobPage.getByLabel('Ban members')).toBeDisabled();
  await bobPage.getByLabel('Role name').fill('Moderators');
  await bobPage.getByRole('button', { name: 'Save role' }).click();
  await expect(bobPage.locator('.sa-role-row').filter({ hasText: 'Moderators' }).locator('.sa-subline')).toHaveText('Hierarchy 3 · Kick members, Ban members');
  // A position above the bound never leaves the page.
  await bobPage.locator('.sa-role-row').filter({ hasText: 'Moderators' }).getByRole('button', { name: 'Edit' }).click();
  await position.fill('7');
  await bobPage.getByRole('button', { name: 'Save role' }).click();
  await expect(position).toHaveJSProperty('validity.valid', false);
  await bobContext.close();

  // Dave can now kick erin (rank 0), but not bob.
  const daveContext = await browser.newContext();
  const davePage = await daveContext.newPage();
  await openAs(davePage, site, world.users.dave);
  await openConsole(davePage, 'Guild', 'members');
  await expect(memberRow(davePage, 'Bob').locator('button')).toHaveCount(0);
  await expect(memberRow(davePage, 'Erin').locator('button')).toHaveText(['Kick', 'Ban']);
  await memberRow(davePage, 'Erin').getByRole('button', { name: 'Kick' }).click();
  await davePage.getByLabel('Type @erin to confirm').fill('erin');
  await davePage.getByRole('button', { name: 'Kick member' }).click();
  await expect(memberRow(davePage, 'Erin')).toHaveCount(0);
  await daveContext.close();
  const members = await backend.ok(`/v1/spaces/${space.id}/members`, { token: world.users.olga.token });
  expect(members.members.map((m) => m.handle)).not.toContain('erin');
});

test('overrides: @everyone denied view takes the channel from a member; a save keeps bits the editor does not show', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const [space] = world.spaces;
  const staff = space.channels.find((c) => c.name === 'staff').id;
  const room = space.voiceRooms[0].id;
  const token = world.users.olga.token;
  const { permissionKeys: keys } = await backend.ok(`/v1/spaces/${space.id}/admin`, { token });
  // manageMessages and send on the room come from the API; the editor shows neither.
  await backend.ok(`/v1/spaces/${space.id}/voice-rooms/${room}/permissions`, { method: 'PATCH', token, body: { roleId: 'everyone', allow: keys.manageMessages, deny: keys.send } });

  const daveContext = await browser.newContext();
  const davePage = await daveContext.newPage();
  await openAs(davePage, site, world.users.dave);
  await davePage.locator('#spaceRail .rail-btn[title="Guild"]').click();
  await davePage.locator('#channelList .nav-item').filter({ hasText: 'staff' }).click();
  await expect(davePage.locator('#crumbChannel')).toHaveText('# staff');

  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Guild', 'channels');
  await page.locator('.sa-row').filter({ hasText: '# staff' }).getByRole('button', { name: 'Permissions' }).click();
  await expect(page.locator('#serverAdmin h1')).toHaveText('Channel permissions · staff');
  await expect(page.getByRole('combobox', { name: 'Role', exact: true }).locator('option')).toHaveText(['@everyone', 'Managers']);
  await page.getByLabel('View channel').selectOption('deny');
  await page.getByRole('button', { name: 'Save channel permissions' }).click();
  await expect(page.getByRole('button', { name: 'New category' })).toBeVisible();

  // Dave's open channel closes and leaves his list; its messages refuse him.
  await expect(davePage.locator('#crumbChannel')).not.toHaveText('# staff');
  await davePage.locator('#spaceRail .rail-btn[title="Guild"]').click();
  await expect(davePage.locator('#channelList .nav-item .name')).toHaveText(['general']);
  const refused = await backend.send(`/v1/messages?type=channel&id=${staff}`, { token: world.users.dave.token });
  expect(refused.status).toBe(403);
  await daveContext.close();

  // The voice room editor shows view and connect; saving keeps the rest.
  await page.locator('.sa-row').filter({ hasText: 'Voice · Lounge' }).getByRole('button', { name: 'Permissions' }).click();
  await expect(page.getByLabel('Connect to voice')).toHaveValue('inherit');
  await page.getByLabel('Connect to voice').selectOption('allow');
  await page.getByRole('button', { name: 'Save channel permissions' }).click();
  await expect(page.getByRole('button', { name: 'New category' })).toBeVisible();
  const { overrides } = await backend.ok(`/v1/spaces/${space.id}/voice-rooms/${room}/permissions`, { token });
  expect(overrides).toEqual([{ role_id: 'everyone', allow_bits: keys.manageMessages | keys.connect, deny_bits: keys.send }]);
});

test('kick and ban by handle, unban, audit dates, and deleting the server for everyone', async ({ browser, page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const [space] = world.spaces;
  await backend.control('seed', { messages: [{ type: 'channel', id: space.channels[0].id, sender: 'erin', body: 'hello' }] });
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Guild', 'members');
  await memberRow(page, 'Erin').getByRole('button', { name: 'Ban' }).click();
  await expect(page.locator('#serverAdmin h1')).toHaveText('Ban Erin');
  const typed = page.getByLabel('Type @erin to confirm');
  for (const wrong of ['@@erin', 'ERIN']) {
    await typed.fill(wrong);
    await page.getByRole('button', { name: 'Ban member' }).click();
    await expect(errorLine(page)).toHaveText('Username does not match');
  }
  await typed.fill('@erin');
  await page.getByRole('button', { name: 'Ban member' }).click();
  await expect(memberRow(page, 'Erin')).toHaveCount(0);

  await page.locator('[data-tab="bans"]').click();
  await expect(page.locator('.sa-row .sa-subline')).toHaveText('@erin · No reason recorded');
  await page.getByRole('button', { name: 'Unban' }).click();
  await page.locator('.sa-confirm input').fill('@erin');
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect(errorLine(page)).toHaveText('The confirmation does not match');
  await page.locator('.sa-confirm input').fill('erin');
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect(page.locator('.sa-hint')).toHaveText('No banned members.');

  await page.locator('[data-tab="audit"]').click();
  const today = await page.evaluate(() => new Date().toLocaleDateString());
  await expect(page.locator('.sa-row strong')).toHaveText(['member · unban', 'member · ban']);
  await expect(page.locator('.sa-row .sa-subline').first()).toContainText(`Olga · ${today}`);
  await expect(page.locator('.sa-row .sa-subline').first()).toContainText('· erin');
  await expect(page.locator('.sa-audit-details').nth(1)).toContainText('"reason": ""');

  // Bob keeps the server open while olga deletes it.
  const bobContext = await browser.newContext();
  const bobPage = await bobContext.newPage();
  await openAs(bobPage, site, world.users.bob);
  await expect(bobPage.locator('#spaceRail .rail-btn[title="Guild"]')).toHaveCount(1);

  await page.locator('[data-tab="danger"]').click();
  await page.getByRole('button', { name: 'Delete Guild' }).click();
  await page.locator('.sa-confirm input').fill('guild');
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect(errorLine(page)).toHaveText('The confirmation does not match');
  await page.locator('.sa-confirm input').fill('Guild');
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect(page.locator('#serverAdmin')).toHaveCount(0);
  await expect(page.locator('#liveToast')).toHaveText('Server deleted');
  await expect(page.locator('#spaceRail .rail-btn[title="Guild"]')).toHaveCount(0);
  await bobPage.evaluate(() => window.VelmoConnected.refreshNavigation());
  await expect(bobPage.locator('#spaceRail .rail-btn[title="Guild"]')).toHaveCount(0);
  await bobContext.close();
  const gone = await backend.send(`/v1/messages?type=channel&id=${space.channels[0].id}`, { token: world.users.bob.token });
  expect(gone.status).toBe(404);
});

test('hostile role, member and reason texts stay text in roles, members, bans, audit and the editors', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'olga', displayName: 'Olga' }, { handle: 'mal', displayName: H[0] }, { handle: 'sid', displayName: H[2] }],
    spaces: [{ name: 'Guild', owner: 'olga', roles: [{ name: H[1].slice(0, 40), position: 2, permissions: ['kick'] }], members: [{ handle: 'mal', roles: [H[1].slice(0, 40)] }, 'sid'] }],
  });
  const [space] = world.spaces;
  await backend.ok(`/v1/spaces/${space.id}/bans`, { method: 'POST', token: world.users.olga.token, body: { userId: world.users.sid.id, reason: H[5] } });
  await openAs(page, site, world.users.olga);
  await openConsole(page, 'Guild', 'roles');
  await expect(page.locator('.sa-role-row strong')).toHaveText([H[1].slice(0, 40)]);
  await page.locator('[data-tab="members"]').click();
  await expect(memberRow(page, H[0]).locator('.sa-subline')).toHaveText(`@mal · member · ${H[1].slice(0, 40)}`);
  await memberRow(page, H[0]).getByRole('button', { name: 'Roles' }).click();
  await expect(page.locator('.sa-check')).toHaveText([H[1].slice(0, 40)]);
  await page.locator('[data-tab="bans"]').click();
  await expect(page.locator('.sa-row strong')).toHaveText([H[2]]);
  await expect(page.locator('.sa-row .sa-subline')).toHaveText(`@sid · ${H[5]}`);
  await page.locator('[data-tab="audit"]').click();
  await expect(page.locator('.sa-audit-details')).toContainText(H[5].replace(/"/g, '\\"'));
  await expectInert(page);
});
