// User text shaped like markup stays text in every view the core draws:
// rail, sidebar, header, details card, feed and dialogs. Run with the core's
// plain feed and again with the chat tools' feed in its place.
import { expect, test } from './fixtures.js';
import { feedTexts, openAs, seedWorld } from './core-world.js';
import { expectInert, HOSTILE_STRINGS as H } from './hostile-strings.js';

for (const chatTools of [false, true]) {
  test(`names, topics and messages shaped like markup render as text (${chatTools ? 'chat tools' : 'plain feed'})`, async ({ page, site, backend }) => {
    const world = await seedWorld(backend, {
      users: [
        { handle: 'alice', displayName: H[0] },
        { handle: 'bob', displayName: H[1] },
      ],
      spaces: [{ name: H[2], owner: 'alice', members: ['bob'], channels: [{ name: 'general', topic: H[3], category: H[4] }] }],
      groups: [{ name: H[5], topic: H[0], owner: 'alice', members: ['bob'] }],
    });
    const [space] = world.spaces;
    const [group] = world.groups;
    await backend.control('seed', {
      messages: [
        ...H.map((body) => ({ type: 'channel', id: space.channels[0].id, sender: 'alice', body })),
        ...H.map((body) => ({ type: 'group', id: group.id, sender: 'bob', body })),
      ],
    });
    await openAs(page, site, world.users.alice, { chatTools });
    await expect(page.locator('#myName')).toHaveText(H[0]);
    await expect(page.locator('#spaceRail .rail-btn')).toHaveAttribute('title', H[2]);
    await expect(page.locator('#groupList .name')).toHaveText(H[5]);

    await page.locator('#spaceRail .rail-btn').click();
    await expect(page.locator('#spaceName')).toHaveText(H[2]);
    await expect(page.locator('#crumbSpace')).toHaveText(H[2]);
    await expect(page.locator('#channelList .server-category')).toHaveText(H[4]);
    await expect(page.locator('#threadSummary')).toHaveText(H[3]);
    await expect(page.locator('#conversationDetails p')).toHaveText(H[3]);
    await expect(page.locator('#messages')).toContainText(H[5]);
    if (!chatTools) {
      await expect(feedTexts(page)).toHaveText(H);
      await expect(page.locator('#messages .message-top strong').first()).toHaveText(H[0]);
      await page.locator('#messages .message').first().getByRole('button', { name: 'Edit' }).click();
      await expect(page.locator('#editMsgText')).toHaveValue(H[0]);
      await page.locator('#modalClose').click();
    }

    await page.locator('#homeNav').click();
    await page.locator('#groupList .nav-item').click();
    await expect(page.locator('#crumbChannel')).toHaveText(H[5]);
    await expect(page.locator('#threadSummary')).toHaveText(H[0]);
    await expect(page.locator('#conversationDetails strong')).toHaveText(H[5]);
    await expect(page.locator('#messageBody')).toHaveAttribute('placeholder', `Message ${H[5]}…`);
    await expect(page.locator('#messages')).toContainText(H[5]);
    if (!chatTools) await expect(feedTexts(page)).toHaveText(H);
    await page.evaluate(() => window.VelmoConnected.showMemberProfile('bob'));
    await expect(page.locator('#liveModal h2')).toHaveText(H[1]);
    await page.locator('#modalClose').click();

    await page.locator('#editGroupBtn').click();
    await expect(page.locator('#groupHeadName')).toHaveText(H[5]);
    await expect(page.locator('#editGroupName')).toHaveValue(H[5]);
    await expect(page.locator('#editGroupTopic')).toHaveValue(H[0]);
    await page.locator('#groupMembersBtn').click();
    await expect(page.locator('#peopleList .live-person > span:last-child')).toHaveText([
      `${H[0]} ( @alice ) · owner`,
      `${H[1]} ( @bob ) · member`,
    ]);
    await page.locator('#modalClose').click();
    await page.locator('#inviteBtn').click();
    await page.locator('#inviteHandle').fill('bob');
    await page.getByRole('button', { name: 'Invite member' }).click();
    await expect(page.locator('#modalError')).toHaveText('@bob is already a member');
    await expectInert(page);
  });
}
