// The first-run card: once per account and device, "Maybe later" for the
// browser session, and never over the sign-in view.
import { expect, test } from './fixtures.js';
import { seedWorld, signOutThroughMenu } from './core-world.js';

const card = (page) => page.locator('.velmo-welcome');

async function open(page, site, user) {
  await site.openClient(page, { token: user.token, welcome: true });
  await expect(page.locator('#appView')).toBeVisible();
}

test('an open dialog sits over the card, so the card never covers its buttons', async ({ page, site, backend }) => {
  const seeded = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await open(page, site, seeded.users.alice);
  await page.locator('#addSpace').click();
  await page.locator('.server-option[data-template="gaming"]').click();
  // At this window size the card's corner lies over the step's buttons.
  await page.getByRole('button', { name: 'Skip this question' }).click({ timeout: 3000 });
  await expect(page.locator('#serverName')).toBeVisible();
  await page.locator('#modalClose').click();
  await expect(card(page)).toBeVisible();
  await card(page).getByRole('button', { name: 'Maybe later' }).click();
  await expect(card(page)).toHaveCount(0);
});

test('"Maybe later" lasts for the browser session; "Got it" for good', async ({ context, page, site, backend }) => {
  const seeded = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await open(page, site, seeded.users.alice);
  await expect(card(page)).toHaveAttribute('aria-label', 'Getting started in Velmo');
  await expect(card(page).locator('.velmo-welcome-option strong')).toHaveText(['Add a friend', 'Create a server', 'Personalize your profile']);
  await card(page).getByRole('button', { name: 'Maybe later' }).click();
  await expect(card(page)).toHaveCount(0);
  await page.reload();
  await expect(page.locator('#appView')).toBeVisible();
  await expect(card(page)).toHaveCount(0);

  // A new page starts a new browser session.
  const second = await context.newPage();
  await open(second, site, seeded.users.alice);
  await expect(card(second)).toBeVisible();
  await second.getByRole('button', { name: 'Got it' }).click();
  await expect(card(second)).toHaveCount(0);
  const third = await context.newPage();
  await open(third, site, seeded.users.alice);
  await expect(third.locator('.velmo-home')).toBeVisible();
  await expect(card(third)).toHaveCount(0);
});

test('each account gets its own card, once per page, and never over the sign-in view', async ({ context, page, site, backend }) => {
  const seeded = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }] });
  await open(page, site, seeded.users.alice);
  await expect(card(page)).toBeVisible();
  // Signing out hides the application view and takes the card with it.
  await signOutThroughMenu(page);
  await expect(page.locator('#authView')).toBeVisible();
  await expect(card(page)).toHaveCount(0);

  const other = await context.newPage();
  await open(other, site, seeded.users.bob);
  await expect(card(other)).toBeVisible();
  // Shown once to this user in this page, even with nothing stored.
  await other.evaluate(() => {
    document.querySelector('.velmo-welcome').remove();
    window.VelmoWelcome.show();
  });
  await expect(card(other)).toHaveCount(0);
  await other.reload();
  await expect(card(other)).toBeVisible();

  // An option runs its action after putting the card away for the session.
  await other.evaluate(() => {
    window.VelmoFriends = { openFriends: (tab) => (window.openedFriends = tab) };
  });
  await card(other).locator('.velmo-welcome-option', { hasText: 'Add a friend' }).click();
  await expect(card(other)).toHaveCount(0);
  expect(await other.evaluate(() => window.openedFriends)).toBe('all');
  expect(await other.evaluate((id) => sessionStorage.getItem(`velmo-welcome-v1:${id}`), seeded.users.bob.id)).toBe('later');
});
