// The quick direct-message picker and the All friends filter: their empty
// texts, matching in any case, the online switch, and what survives the
// 20-second redraw and what sign-out clears.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld, signOutThroughMenu } from './core-world.js';

const picker = (page) => page.locator('#velmoDmPicker');
const visibleNames = (page) => page.locator('.velmo-friend-row:visible .velmo-friend-name strong');

test('picker: no friends offers adding one; a text matching nobody says so; a match opens the conversation', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob Stone' }, { handle: 'carol', displayName: 'Carol' }],
  });
  await openAs(page, site, world.users.alice);
  await page.locator('#velmoNewDm').click();
  await expect(picker(page)).toBeVisible();
  await expect(page.locator('#velmoNewDm')).toHaveAttribute('aria-expanded', 'true');
  await expect(picker(page).locator('.velmo-picker-empty')).toHaveText('Add someone as a friend to start a private DM.');
  await picker(page).locator('.velmo-picker-add').click();
  await expect(picker(page)).toHaveCount(0);
  await expect(page.locator('.velmo-friends-tab.active')).toHaveText('Add friend');

  await seedWorld(backend, { friends: [['alice', 'bob'], ['alice', 'carol']] });
  await page.locator('#velmoNewDm').click();
  // The opening forces a load, so the new friends are listed.
  await expect(picker(page).locator('.velmo-picker-person')).toHaveCount(2);
  const field = picker(page).locator('.velmo-picker-input');
  await field.fill('@bob');
  await expect(picker(page).locator('.velmo-picker-empty')).toHaveText('No matching friends.');
  await expect(picker(page).locator('.velmo-picker-add')).toHaveCount(0);
  await field.fill('STONE');
  await expect(picker(page).locator('.velmo-picker-person')).toHaveAttribute('aria-label', 'Message Bob Stone');
  await page.keyboard.press('Escape');
  await expect(picker(page)).toHaveCount(0);
  await expect(page.locator('#velmoNewDm')).toBeFocused();

  await page.locator('#velmoNewDm').click();
  await picker(page).locator('.velmo-picker-input').fill('carol');
  await picker(page).locator('.velmo-picker-person').click();
  await expect(picker(page)).toHaveCount(0);
  await expect(page.locator('.velmo-direct-item')).toHaveCount(1);
  await expect(page.locator('#threadHeading')).toHaveText(/Carol$/);
});

test('filter: any case on name and handle, the online switch, presence lines; both survive the 20 s redraw and sign-out clears them', async ({ page, site, backend }) => {
  const password = 'correct horse battery';
  const world = await seedWorld(backend, {
    users: [
      { handle: 'alice', displayName: 'Alice', email: 'alice@example.test', password },
      { handle: 'bob', displayName: 'Bob' },
      { handle: 'carol', displayName: 'Carol Ann' },
      { handle: 'dave', displayName: 'Dave' },
    ],
    friends: [['alice', 'bob'], ['alice', 'carol'], ['alice', 'dave']],
  });
  for (const [who, status] of [['carol', 'away'], ['dave', 'invisible']]) {
    await backend.ok('/v1/profile', { method: 'PATCH', token: world.users[who].token, body: { status } });
  }
  await page.clock.install();
  await openAs(page, site, world.users.alice);
  await page.locator('#velmoFriendsNav').click();
  await expect(visibleNames(page)).toHaveText(['Bob', 'Carol Ann', 'Dave']);
  await expect(page.locator('.velmo-friend-presence')).toHaveText(['Set to online', 'Idle', 'Invisible']);
  await expect(page.locator('.velmo-presence-dot').nth(1)).toHaveAttribute('data-presence', 'away');
  await expect(page.locator('.velmo-filter-empty')).toBeHidden();

  const filter = page.locator('.velmo-discovery-input');
  const online = page.locator('.velmo-online-filter');
  await filter.fill('ANN');
  await expect(visibleNames(page)).toHaveText(['Carol Ann']);
  await filter.fill('@bob');
  await expect(visibleNames(page)).toHaveCount(0);
  await expect(page.locator('.velmo-filter-empty')).toBeVisible();
  await filter.fill('DAV');
  await online.click();
  await expect(visibleNames(page)).toHaveCount(0);
  await filter.fill('');
  await expect(visibleNames(page)).toHaveText(['Bob']);
  await expect(online).toHaveAttribute('aria-pressed', 'true');

  await filter.fill('o');
  await page.evaluate(() => { document.querySelector('.velmo-friends-page').dataset.before = 'yes'; });
  await page.clock.runFor(20_000);
  await expect(page.locator('.velmo-friends-page[data-before]')).toHaveCount(0);
  await expect(page.locator('.velmo-discovery-input')).toHaveValue('o');
  await expect(page.locator('.velmo-online-filter')).toHaveClass(/active/);
  await expect(visibleNames(page)).toHaveText(['Bob']);

  await signOutThroughMenu(page);
  await page.locator('#authEmail').fill('alice@example.test');
  await page.locator('#authPassword').fill(password);
  await page.locator('#authSubmit').click();
  await expect(page.locator('#appView')).toBeVisible();
  await expect(page.locator('#messages')).not.toHaveClass(/velmo-friends-screen/);
  await page.locator('#velmoFriendsNav').click();
  await expect(page.locator('.velmo-discovery-input')).toHaveValue('');
  await expect(page.locator('.velmo-online-filter')).toHaveAttribute('aria-pressed', 'false');
  await expect(visibleNames(page)).toHaveText(['Bob', 'Carol Ann', 'Dave']);
});
