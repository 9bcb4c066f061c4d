// The safety section of the settings dialog and the operators' review inbox:
// blocking, reports and support requests with their lists, the data export
// and the deletion request behind the identity confirmation, and the inbox
// that only operators see.
import { expect, test } from './fixtures.js';
import { openAs, seedWorld } from './core-world.js';

const PASSWORD = 'correct horse battery';
const WORLD = {
  users: [
    { handle: 'alice', displayName: 'Alice', email: 'alice@example.com', password: PASSWORD },
    { handle: 'bob', displayName: 'Bob' },
    { handle: 'olga', displayName: 'Olga', operator: true },
  ],
  groups: [{ direct: true, owner: 'alice', members: ['bob'] }],
};

// Accepts every browser prompt and keeps its text.
function acceptPrompts(page) {
  const prompts = [];
  page.on('dialog', (dialog) => {
    prompts.push(dialog.message());
    dialog.accept();
  });
  return prompts;
}

async function openSafety(page, site, user) {
  await openAs(page, site, user, { chatTools: true, settings: true });
  await page.evaluate(() => window.VelmoSettings.open('safety'));
  await expect(page.locator('.cs-grid')).toBeVisible();
}

const panel = (page, title) => page.locator('.cs-panel', { has: page.getByRole('heading', { name: title, exact: true }) });
const feedback = (page) => page.locator('#csFeedback');

test('block and unblock a member; reports and support requests show their notes and lists', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const alice = world.users.alice;
  const prompts = acceptPrompts(page);
  await openSafety(page, site, alice);
  const blocking = panel(page, 'Block a member');
  await expect(blocking.locator('.cs-rows')).toHaveText('No accounts blocked.');

  await blocking.getByRole('button', { name: 'Block member' }).click();
  expect(prompts).toEqual([], 'an empty field asks nothing');
  await blocking.getByLabel('Exact Velmo username').fill(' @bob ');
  await blocking.getByRole('button', { name: 'Block member' }).click();
  await expect(feedback(page)).toHaveText('Member blocked.');
  expect(prompts).toEqual(['Block @bob? This will also remove any existing friendship.']);
  await expect(blocking.locator('.cs-row')).toHaveText(['Bob · @bobUnblock']);
  await expect(blocking.getByLabel('Exact Velmo username')).toHaveValue('');
  const dm = world.groups[0].id;
  expect((await backend.send(`/v1/messages?type=group&id=${dm}`, { token: world.users.bob.token })).status).toBe(403);

  await blocking.getByRole('button', { name: 'Unblock' }).click();
  await expect(page.locator('#liveToast')).toHaveText('Member unblocked');
  await expect(blocking.locator('.cs-rows')).toHaveText('No accounts blocked.');
  expect((await backend.send(`/v1/messages?type=group&id=${dm}`, { token: world.users.bob.token })).status).toBe(200);

  await blocking.getByLabel('Exact Velmo username').fill('nobody_here');
  await blocking.getByRole('button', { name: 'Block member' }).click();
  await expect(feedback(page)).toHaveText('No Velmo member uses that username');
  await expect(blocking.getByLabel('Exact Velmo username')).toHaveValue('nobody_here');

  const reporting = panel(page, 'Report a member');
  await reporting.getByLabel('Member username').fill('@bob');
  await reporting.getByLabel('Reason').selectOption('spam');
  await reporting.getByLabel('What happened?').fill('Links everywhere');
  await reporting.getByRole('button', { name: 'Submit report' }).click();
  await expect(feedback(page)).toHaveText('Report received. Operators review reports in the order they arrive.');
  await expect(reporting.getByLabel('What happened?')).toHaveValue('');
  await expect(reporting.locator('.cs-row')).toHaveCount(1);
  await expect(reporting.locator('.cs-row .cs-status')).toHaveText('open');
  await expect(reporting.locator('.cs-row')).toContainText('spam · ');

  const support = panel(page, 'Help and bug reports');
  await support.getByLabel('Topic').selectOption('accessibility');
  await support.getByLabel('Describe the issue').fill('Focus ring too faint');
  await support.getByRole('button', { name: 'Save support request' }).click();
  await expect(feedback(page)).toHaveText('Support request saved. Staffed live support is not yet available.');
  await expect(support.locator('.cs-row')).toContainText('accessibility · ');
});

test('a list that fails to load fails alone; a deletion username with "@" is refused before any prompt', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const prompts = acceptPrompts(page);
  await backend.control('fail', { path: '/v1/safety/reports', method: 'GET', status: 503, error: 'Reports are resting' });
  await openSafety(page, site, world.users.alice);
  await expect(panel(page, 'Report a member').locator('.cs-error')).toHaveText('Reports are resting');
  await expect(panel(page, 'Block a member').locator('.cs-rows')).toHaveText('No accounts blocked.');
  await expect(panel(page, 'Help and bug reports').locator('.cs-rows')).toHaveText('Nothing submitted yet.');
  const data = panel(page, 'Your data and account');
  await expect(data).toContainText('No deletion request on file.');
  await expect(data.getByRole('button', { name: 'Cancel pending deletion request' })).toBeHidden();

  for (const typed of ['@alice', 'Alice']) {
    await data.getByLabel('For a deletion request, type your exact username').fill(typed);
    await data.getByRole('button', { name: 'Request account deletion' }).click();
    await expect(feedback(page)).toHaveText('Enter your exact username before requesting deletion');
  }
  expect(prompts).toEqual([]);
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
});

test('export and deletion go through the identity confirmation', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, WORLD);
  const prompts = acceptPrompts(page);
  await openSafety(page, site, world.users.alice);
  const data = panel(page, 'Your data and account');
  const confirm = async () => {
    await page.locator('#reauthPwd').fill(PASSWORD);
    await page.locator('#reauthSubmit').click();
  };

  await data.getByRole('button', { name: 'Export my account data' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Export your account data');
  const download = page.waitForEvent('download');
  await confirm();
  const file = await download;
  expect(file.suggestedFilename()).toBe(`velmo-my-data-${new Date().toISOString().slice(0, 10)}.json`);
  await expect(feedback(page)).toHaveText('Account data snapshot downloaded.');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);

  // A failure after the confirmation shows in the confirmation dialog.
  await data.getByLabel('For a deletion request, type your exact username').fill('alice');
  await backend.control('fail', { path: '/v1/account/deletion-request', method: 'POST', status: 503, error: 'Deletions are resting' });
  await data.getByRole('button', { name: 'Request account deletion' }).click();
  await confirm();
  await expect(page.locator('#liveModal #securityError')).toHaveText('Deletions are resting');
  await confirm();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
  await expect(feedback(page)).toHaveText('Deletion request recorded. It is not processed automatically.');
  await expect(data).toContainText('Deletion request: requested (not automatically processed)');

  await data.getByRole('button', { name: 'Cancel pending deletion request' }).click();
  await expect(page.locator('#confirmAction')).toHaveText('Cancel deletion request');
  await confirm();
  await expect(feedback(page)).toHaveText('Deletion request cancelled.');
  await expect(data).toContainText('Deletion request: cancelled (not automatically processed)');
  await expect(data.getByRole('button', { name: 'Cancel pending deletion request' })).toBeHidden();
  expect(prompts).toEqual([
    'This only RECORDS a request; it does not immediately delete the account. Continue?',
    'Cancel your pending account deletion request?',
  ]);
});

test('only operators see the review inbox; it reviews, closes and shows details as text', async ({ page, site, backend, browser }) => {
  const world = await seedWorld(backend, WORLD);
  const reporter = world.users.alice.token;
  await backend.ok('/v1/safety/reports', { method: 'POST', token: reporter, body: { handle: 'bob', category: 'threats', details: 'first line\n<img src=x onerror="window.hacked=1">second line' } });
  await backend.ok('/v1/support', { method: 'POST', token: reporter, body: { category: 'bug', details: 'Broken' } });

  const plain = await browser.newContext();
  const plainPage = await plain.newPage();
  await openSafety(plainPage, site, world.users.bob);
  await expect(plainPage.locator('.cs-grid > .cs-panel')).toHaveCount(4);
  await expect(plainPage.locator('#appView')).toBeVisible();
  await expect(plainPage.locator('.pr-entry')).toHaveCount(0);
  await plain.close();

  const prompts = acceptPrompts(page);
  await openSafety(page, site, world.users.olga);
  const entry = page.locator('.pr-entry');
  await expect(page.locator('.cs-grid > .cs-panel').last()).toHaveClass(/pr-entry/);
  await entry.getByRole('button', { name: 'Open moderation & support inbox' }).click();
  const counts = entry.locator('.pr-count');
  await expect(counts).toHaveText(['User reports: 1', 'Support: 1', 'Deletion requests: 0']);
  const item = entry.locator('.pr-item');
  await expect(item.locator('h4')).toHaveText('threats');
  await expect(item.locator('.pr-meta')).toContainText('From: @alice · About: @bob · ');
  await expect(item.locator('.pr-meta')).toContainText('Status: open');
  const detail = item.locator('.pr-detail');
  await expect(detail).toHaveText('first line\n<img src=x onerror="window.hacked=1">second line', { useInnerText: true });
  expect(await detail.evaluate((node) => [node.children.length, getComputedStyle(node).whiteSpace])).toEqual([0, 'pre-wrap']);
  expect(await page.evaluate(() => window.hacked)).toBeUndefined();

  await item.getByLabel('Review note').fill('Looking into it');
  await item.getByRole('button', { name: 'Start review' }).click();
  await expect(entry.locator('#prFeedback')).toHaveText('Review status saved and audited.');
  await expect(item.locator('.pr-meta')).toContainText('Status: reviewing');
  await item.getByRole('button', { name: 'Close report' }).click();
  await expect(entry.locator('.pr-list')).toHaveText('No open items in this queue.');
  await expect(counts.first()).toHaveText('User reports: 0');
  expect(prompts).toEqual(['Close this item? The action is audited.']);

  await entry.getByRole('tab', { name: 'Support' }).click();
  await expect(entry.getByRole('tab', { name: 'Support' })).toHaveClass(/is-selected/);
  await expect(item.locator('.pr-meta')).toContainText('From: @alice');
  await item.getByRole('button', { name: 'Resolve request' }).click();
  await expect(entry.locator('.pr-list')).toHaveText('No open items in this queue.');

  await backend.ok('/v1/security/reauth/password', { method: 'POST', token: reporter, body: { password: PASSWORD } }).then(({ reauthToken }) =>
    backend.ok('/v1/account/deletion-request', { method: 'POST', token: reporter, body: { confirm: 'alice', reauthToken } }),
  );
  await entry.getByRole('tab', { name: 'Deletion requests' }).click();
  await expect(item.locator('h4')).toHaveText('Account deletion');
  await expect(item).toContainText('Deletion is not performed from this inbox.');
  await item.getByRole('button', { name: 'Mark processing' }).click();
  await expect(entry.locator('#prFeedback')).toHaveText('Request moved to processing. This has NOT deleted the account.');
  await expect(item.locator('.pr-meta')).toContainText('Status: processing');

  await entry.getByRole('button', { name: 'Open moderation & support inbox' }).click();
  await expect(entry.locator('.pr-shell')).toHaveCount(0);
});
