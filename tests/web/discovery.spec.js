// Find people: browsing people from shared servers, the typing rules and the
// 320 ms pause, stale answers, relation actions and hostile names.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const START = new Date('2026-03-02T10:00:00Z');

// Queries of the search as sent, '' for a browse.
function recordSearches(page) {
  const queries = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname === '/v1/people/discover') queries.push(url.searchParams.get('q') ?? '');
  });
  return queries;
}

async function openFindPeople(page, site, user) {
  await page.clock.install({ time: START });
  await page.clock.pauseAt(new Date(START.getTime() + 1_000));
  await openAs(page, site, user);
  await page.locator('#searchMembers').click();
  await expect(page.locator('#liveModal')).toHaveClass(/velmo-discovery-modal/);
}

const results = (page) => page.locator('#mdResults');
const preview = (page) => page.locator('#mdPreview');

test('typing: one character sends nothing, "@al" searches "al" after 320 ms, Enter at once; a late answer changes nothing', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [['alice', 'Alice'], ['albert', 'Al Bundy'], ['bob', 'Bob'], ['carol', 'Carol']].map(([handle, displayName]) => ({ handle, displayName })),
    spaces: [{ name: 'Book Club', owner: 'alice', members: ['bob'] }, { name: 'Chess', owner: 'bob', members: ['alice'] }],
  });
  const queries = recordSearches(page);
  await openFindPeople(page, site, world.users.alice);
  await expect(page.locator('#mdResultTitle')).toHaveText('People from your servers');
  await expect(results(page).locator('.md-person')).toHaveText([/Bob.*@bob.*2 shared servers/]);
  await expect(page.locator('#mdCount')).toHaveText('1 found');
  await expect(preview(page).locator('.md-chip')).toHaveText(['♧ 2 shared servers', '2 shared servers']);
  expect(queries).toEqual(['']);

  const field = page.locator('#mdQuery');
  await field.fill('a');
  await page.clock.runFor(1_000);
  await expect(results(page)).toContainText('Keep typing');
  expect(queries).toEqual(['']);

  await field.fill('@al');
  await page.clock.runFor(319);
  expect(queries).toEqual(['']);
  await page.clock.runFor(1);
  await expect.poll(() => queries).toEqual(['', 'al']);
  await expect(results(page).locator('.md-person')).toHaveText([/Al Bundy.*@albert.*Velmo member/]);

  // "Shared servers" filters the last answer without a request.
  await page.locator('#mdShared').click();
  await expect(results(page)).toContainText('No matching members');
  await page.locator('#mdAll').click();
  expect(queries).toEqual(['', 'al']);

  // The late answer's own handling has run once its request has settled
  // for the caller: the search awaits this same promise.
  await page.evaluate(() => {
    const core = window.VelmoConnected;
    const request = core.request;
    core.request = (path, ...rest) => request(path, ...rest).finally(() => {
      if (path.endsWith('?q=al')) window.lateSettled = true;
    });
  });
  await backend.control('delay', { path: '/v1/people/discover', ms: 400 });
  await field.fill('al');
  await page.clock.runFor(320);
  await field.fill('carol');
  await field.press('Enter');
  await expect(results(page).locator('.md-person')).toHaveText([/Carol/]);
  await expect.poll(() => page.evaluate(() => window.lateSettled)).toBe(true);
  await expect(results(page).locator('.md-person')).toHaveText([/Carol/]);
  expect(queries).toEqual(['', 'al', 'al', 'carol']);

  await page.locator('#modalClose').click();
  await page.locator('#searchMembers').click();
  await expect(page.locator('#mdQuery')).toHaveValue('carol');
  await expect(page.locator('#mdAll')).toHaveAttribute('aria-pressed', 'true');
  await expect.poll(() => queries.length).toBe(5);
});

test('accepting in the preview keeps the same person selected, now "Friends"; hostile names stay text', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'hostile', displayName: HOSTILE_STRINGS[0] }, { handle: 'zed', displayName: 'Zed' }],
    spaces: [{ name: 'Book Club', owner: 'alice', members: ['hostile', 'zed'] }],
    friendRequests: [{ from: 'hostile', to: 'alice' }],
  });
  const friendLoads = [];
  page.on('request', (request) => new URL(request.url()).pathname === '/v1/friends' && friendLoads.push(request.method()));
  await openFindPeople(page, site, world.users.alice);
  await results(page).locator('.md-person', { hasText: '@hostile' }).click();
  await expect(preview(page).locator('.md-preview-identity strong')).toHaveText(HOSTILE_STRINGS[0]);
  await expect(preview(page).locator('.md-relation')).toHaveText('Request received');
  await expect(results(page).locator('.md-person.selected')).toHaveAttribute('aria-label', `View ${HOSTILE_STRINGS[0]} (@hostile)`);
  await expectInert(page);

  const loadsBefore = friendLoads.length;
  await preview(page).getByRole('button', { name: 'Accept request' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Friend request accepted');
  await expect(preview(page).locator('.md-relation')).toHaveText('Friends');
  await expect(preview(page).locator('.md-preview-identity small')).toHaveText('@hostile');
  await expect(results(page).locator('.md-person.selected')).toContainText('@hostile');
  expect(friendLoads.length).toBeGreaterThan(loadsBefore);
  await expect(page.locator('#velmoFriendsBadge')).toBeHidden();

  await preview(page).getByRole('button', { name: 'Message' }).click();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(page.locator('#threadHeading')).toContainText(HOSTILE_STRINGS[0]);
  await expect(page.locator('.velmo-direct-label strong')).toHaveText(HOSTILE_STRINGS[0]);
});
