// Custom emoji of a server in the chat tools: the owner's upload from the
// picker, tokens drawn as pictures in the server's channels and left as text
// elsewhere, reacting with one, and inserting emoji into the composer.
import { expect, test } from './fixtures.js';
import {
  CREW_AND_SERVER,
  openGroup,
  openOnClock,
  openServer,
  personPage,
  PNG_PIXEL,
  rowOf,
  seedWorld,
  sendAs,
  stepUntil,
} from './features-world.js';

const picker = (page) => page.getByRole('dialog', { name: 'Choose an emoji' });

async function uploadFromPicker(page, file, answerPrompt) {
  await page.getByRole('button', { name: '☺  Emoji' }).click();
  const upload = picker(page).getByRole('button', { name: '+ Upload custom emoji' });
  const chooser = page.waitForEvent('filechooser');
  await upload.click();
  await expect(picker(page)).toBeHidden();
  if (answerPrompt) page.once('dialog', answerPrompt);
  await (await chooser).setFiles(file);
}

test('the owner uploads a custom emoji; its token shows as a picture in the server and as text elsewhere', async ({ page, browser, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  const emojiPosts = [];
  page.on('request', (request) => request.url().endsWith('/v1/custom-emojis') && emojiPosts.push(request.postDataJSON()));
  await openOnClock(page, site, world.users.alice);
  await openServer(page, 'Night Owl Club');

  // An empty list shows no caption, but the owner may add the first emoji.
  await page.getByRole('button', { name: '☺  Emoji' }).click();
  await expect(picker(page).locator('.velmo-emoji-title')).toHaveText('Insert an emoji');
  await expect(picker(page).getByRole('button', { name: '+ Upload custom emoji' })).toBeVisible();
  await expect(picker(page).locator('.velmo-emoji-caption')).toHaveCount(0);
  await picker(page).getByRole('button', { name: '🎉' }).click();
  await expect(page.locator('#messageBody')).toHaveValue('🎉');
  await expect(page.locator('#messageBody')).toBeFocused();
  await page.locator('#messageBody').fill('');

  await uploadFromPicker(page, { name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(32769) });
  await expect(page.locator('#liveToast')).toHaveText('Custom emoji must be 32 KB or smaller');
  // Cancelling the name sends nothing.
  await uploadFromPicker(page, { name: 'Party Parrot.png', mimeType: 'image/png', buffer: PNG_PIXEL }, (dialog) => dialog.dismiss());
  let suggested = null;
  await uploadFromPicker(page, { name: 'Party Parrot.png', mimeType: 'image/png', buffer: PNG_PIXEL }, (dialog) => {
    suggested = [dialog.message(), dialog.defaultValue()];
    dialog.accept('party');
  });
  await expect(page.locator('#liveToast')).toHaveText('Added :party: to this workspace');
  expect(suggested).toEqual(['Emoji name (letters, numbers and underscores)', 'party_parrot']);
  expect(emojiPosts).toEqual([{ space: world.spaces[0].id, name: 'party', mime: 'image/png', data: PNG_PIXEL.toString('base64') }]);

  await page.locator('#messageBody').fill('hi :party: and :nope: :Party:');
  await page.locator('#messageBody').press('Enter');
  const text = rowOf(page, 'hi').locator('.message-text');
  await expect(text).toHaveText('hi  and :nope: :Party:');
  const picture = text.locator('img.velmo-custom-emoji');
  await expect(picture).toHaveAttribute('alt', ':party:');
  await expect(picture).toHaveAttribute('title', ':party:');
  await expect.poll(() => picture.evaluate((node) => node.complete && node.naturalWidth)).toBe(1);

  // Bob, a plain member, sees it too, reacts with it, and cannot upload.
  const bob = await personPage(browser, site, world.users.bob);
  await openServer(bob, 'Night Owl Club');
  await expect(rowOf(bob, 'hi').locator('img.velmo-custom-emoji')).toHaveAttribute('alt', ':party:');
  await rowOf(bob, 'hi').hover();
  await rowOf(bob, 'hi').getByRole('button', { name: 'Add reaction' }).click();
  await expect(picker(bob).locator('.velmo-emoji-caption')).toHaveText('Workspace emojis');
  await expect(picker(bob).getByRole('button', { name: '+ Upload custom emoji' })).toHaveCount(0);
  await picker(bob).getByRole('button', { name: 'party' }).click();
  const reaction = rowOf(bob, 'hi').locator('.velmo-reaction');
  await expect(reaction).toHaveText('1');
  await expect(reaction).toHaveAttribute('title', ':party:');
  await expect(reaction.locator('img.velmo-custom-emoji')).toHaveAttribute('alt', ':party:');

  // Outside the server the same token is only text.
  await openGroup(bob, 'Weekend Crew');
  await sendAs(backend, world.users.alice, { type: 'group', id: world.groups[0].id }, 'group :party:');
  await stepUntil(bob, async () => (await rowOf(bob, 'group').count()) === 1);
  await expect(rowOf(bob, 'group').locator('.message-text')).toHaveText('group :party:');
  await expect(bob.locator('#messages img')).toHaveCount(0);
  await bob.context().close();
});

test('an emoji picture that cannot be fetched stays text', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW_AND_SERVER);
  const space = world.spaces[0];
  await backend.ok('/v1/custom-emojis', {
    method: 'POST',
    token: world.users.alice.token,
    body: { space: space.id, name: 'wave', mime: 'image/png', data: PNG_PIXEL.toString('base64') },
  });
  await backend.control('seed', { messages: [{ type: 'channel', id: space.channels[0].id, sender: 'alice', body: ':wave:' }] });
  await page.route('**/v1/custom-emojis/*', (route) => route.fulfill({ status: 404, body: '{}', headers: { 'Access-Control-Allow-Origin': site.origin } }));
  await openOnClock(page, site, world.users.bob);
  await openServer(page, 'Night Owl Club');
  await expect(rowOf(page, ':wave:').locator('.message-text')).toHaveText(':wave:');
  await expect(page.locator('#messages img')).toHaveCount(0);
});
