// The interface prototype at /demo/ with the website server alone: what is
// stored across reloads, channels and spaces, search, the voice preview, and
// pages that start from hostile or corrupt storage.
import { expect, expectOnlyOwnFiles, test } from './public-site.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const STORE_KEY = 'velmo-prototype-v1';
const toast = (page) => page.locator('#toast');
const thread = (page) => page.locator('#thread');

async function openDemo(page, website, stored) {
  if (stored) {
    await page.addInitScript(([key, value]) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        for (const [name, text] of Object.entries(value)) localStorage.setItem(name, text);
      }
    }, [STORE_KEY, stored]);
  }
  await page.goto(`${website}/demo/`);
  await expect(page.locator('#thread .day-divider')).toBeVisible();
}

async function send(page, text, { enter = false } = {}) {
  await page.locator('#messageInput').fill(text);
  if (enter) await page.locator('#messageInput').press('Enter');
  else await page.getByRole('button', { name: 'Send ↗' }).click();
}

test('a sent message, the theme and the open conversation survive a reload; the voice preview does not', async ({ page, website, requests }) => {
  await openDemo(page, website);
  await page.locator('.rail [data-space="night"]').click();
  await page.locator('#dms .nav-item', { hasText: 'Sam Okafor' }).click();
  await expect(thread(page).locator('.message').first()).toContainText('Hey! Good to see you here.');
  await expect(page.locator('#channelHeading')).toHaveText('Sam Okafor');
  await send(page, 'see you at eight\nbring snacks');
  await expect(toast(page)).toHaveText('Saved locally in this browser — not sent to other users');
  await send(page, '   ');
  await expect(thread(page).locator('.message')).toHaveCount(2);
  await page.locator('#toggleTheme').click();
  await page.locator('#sidebarJoin').click();
  await page.locator('#mutePreview').click();
  await expect(page.locator('#mutePreview')).toHaveText('Unmute UI');

  await page.reload();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'dark');
  await expect(page.locator('#crumbChannel')).toHaveText('Sam Okafor');
  const last = thread(page).locator('.message').last();
  await expect(last.locator('.message-text')).toHaveText('see you at eight\nbring snacks');
  await expect(last.locator('.reaction').first()).toHaveText('♡ 0');
  await expect(page.locator('#callBanner')).not.toHaveClass(/open/);
  await expect(page.locator('#mutePreview')).toHaveText('Mute UI');
  expectOnlyOwnFiles(requests, website, ['/demo/', '/demo/social.css', '/demo/social.js']);
});

test('channels: the typed name is normalised, the welcome message names it; empty and duplicate names are refused', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('.rail [data-space="night"]').click();
  const addChannel = async (name) => {
    await page.locator('[data-action="new-channel"]').click();
    await expect(page.locator('#modalBody p')).toHaveText('Create a text channel in Night Shift. New channels stay on this device during the prototype.');
    await page.locator('#newChannelName').fill(name);
    await page.getByRole('button', { name: 'Add channel' }).click();
  };
  await addChannel('  Design Review!! ');
  await expect(toast(page)).toHaveText('Channel added locally');
  await expect(page.locator('#overlay')).not.toHaveClass(/open/);
  await expect(page.locator('#channelHeading')).toHaveText('# design-review');
  await expect(page.locator('#channelDescription')).toHaveText('A new place for conversations.');
  await expect(thread(page).locator('.message-text')).toHaveText([
    'Welcome to #design-review. This channel is ready for your team to use when we connect real-time messaging.',
  ]);
  for (const [name, refusal] of [['!!!', 'Enter a channel name'], ['design review', 'That channel already exists']]) {
    await addChannel(name);
    await expect(toast(page)).toHaveText(refusal);
    await expect(page.locator('#overlay')).toHaveClass(/open/);
    await page.keyboard.press('Escape');
  }
  await page.reload();
  await expect(page.locator('#channels .nav-item .name')).toHaveText(['general', 'looking-for-group', 'clips-and-media', 'setup-talk', 'design-review']);
  await expect(page.locator('#channels .nav-item', { hasText: 'design-review' })).toHaveClass(/active/);
});

test('a created space opens with its template and is back after a reload', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('#addSpace').click();
  await page.locator('#createSpace').click();
  await expect(toast(page)).toHaveText('Enter a space name first');
  await page.locator('#newSpaceName').fill('  Weekend Crew ');
  await page.getByRole('button', { name: '▣ Gaming & friends' }).click();
  await page.locator('#createSpace').click();
  await expect(toast(page)).toHaveText('Space created locally');
  const check = async () => {
    await expect(page.locator('#customSpaces .rail-btn')).toHaveText('▣');
    await expect(page.locator('#customSpaces .rail-btn')).toHaveClass(/active/);
    await expect(page.locator('#spaceTitle')).toHaveText('Weekend Crew');
    await expect(page.locator('#channels .nav-item .name')).toHaveText(['general', 'looking-for-group', 'clips']);
    await expect(page.locator('#voices .nav-item .name')).toHaveText(['Lobby', 'Squad Room']);
    await expect(page.locator('#dms .nav-item')).toHaveText(['LOLena Ortiz']);
    await expect(page.locator('#memberCount')).toHaveText('24 members');
  };
  await check();
  await page.reload();
  await check();
});

test('search matches sender and text in any case, keeps the divider, and says when nothing matches', async ({ page, website }) => {
  await openDemo(page, website);
  await page.locator('.rail [data-space="night"]').click();
  await page.locator('#searchInput').fill('LOBBY');
  await expect(thread(page).locator('.message')).toHaveCount(1);
  await expect(thread(page).locator('.message-top b')).toHaveText('Jonah Reyes');
  await page.locator('#searchInput').fill('sam oka');
  await expect(thread(page).locator('.message-top b')).toHaveText('Sam Okafor');
  await page.locator('#searchInput').fill('7:32');
  await expect(thread(page).locator('.day-divider')).toHaveText('TODAY · PROTOTYPE DATA');
  await expect(thread(page)).toContainText('No messages match your search.');
  await expect(thread(page).locator('.message')).toHaveCount(0);
});

test('voice preview: one state for every room; a second room or a space switch ends it', async ({ page, website }) => {
  await openDemo(page, website);
  const banner = page.locator('#callBanner');
  await page.locator('#voices .nav-item', { hasText: 'Focus Room' }).click();
  await expect(banner).toHaveClass(/open/);
  await expect(toast(page)).toHaveText('Previewing Focus Room — audio is not connected');
  await expect(page.locator('#sidebarJoin')).toHaveText('Leave voice preview');
  await page.locator('#mutePreview').click();
  await expect(toast(page)).toHaveText('Microphone icon toggled — no real audio capture');
  await page.locator('#voices .nav-item', { hasText: 'Client Calls' }).click();
  await expect(banner).not.toHaveClass(/open/);
  await expect(toast(page)).toHaveText('Left voice preview');
  await page.locator('#sidebarJoin').click();
  await expect(toast(page)).toHaveText('Previewing Team Lounge — audio is not connected');
  await expect(page.locator('#mutePreview')).toHaveText('Mute UI');
  await page.locator('.rail [data-space="night"]').click();
  await expect(banner).not.toHaveClass(/open/);
  await expect(page.locator('#sidebarJoin')).toHaveText('Preview voice room ↗');
  await expect(toast(page)).toHaveText('Previewing Team Lounge — audio is not connected');
});

test('layout: details column above 1280 px, welcome dialog below; the drawer and its button at 780 px', async ({ page, website }) => {
  await page.setViewportSize({ width: 1400, height: 800 });
  await openDemo(page, website);
  await expect(page.locator('#mobileMenu')).toBeHidden();
  await expect(page.locator('#details')).toBeVisible();
  await page.locator('#detailsToggle').click();
  await expect(page.locator('#details')).toBeHidden();
  await expect(page.locator('#overlay')).not.toHaveClass(/open/);

  await page.setViewportSize({ width: 1000, height: 800 });
  await page.locator('#detailsToggle').click();
  await expect(page.locator('#modalBody h2')).toHaveText('Welcome to Velmo');
  await page.getByRole('button', { name: 'Got it' }).click();
  await expect(page.locator('#overlay')).not.toHaveClass(/open/);

  await page.setViewportSize({ width: 700, height: 800 });
  const sidebar = page.locator('#sidebar');
  await expect(sidebar).not.toBeInViewport();
  await page.locator('#mobileMenu').click();
  await expect(sidebar).toBeInViewport();
  await page.locator('#channels .nav-item', { hasText: 'development' }).click();
  await expect(sidebar).not.toHaveClass(/open/);
  await expect(page.locator('#channelHeading')).toHaveText('# development');
});

test('hostile stored names and topics show as text in the sidebar, every dialog and the cards', async ({ page, website }) => {
  const [a, b, c, d, e, f] = HOSTILE_STRINGS;
  const group = { id: 'g-1', name: c, topic: d, members: ['Lena Ortiz', 'Owen Park'] };
  await openDemo(page, website, {
    [STORE_KEY]: JSON.stringify({ space: 'space1', extra: [{ id: 'space1', name: a, kind: 'work', mark: f, channels: [['general', e]], voices: [b], dms: [e] }] }),
    'velmo-profile-v2': JSON.stringify({ displayName: b, handle: e, about: f }),
    'velmo-groups-v2': JSON.stringify([group]),
  });
  await expect(page.locator('#spaceTitle')).toHaveText(a);
  await expect(page.locator('#channelDescription')).toHaveText(e);
  await expect(page.locator('.sidebar-account .account-name')).toHaveText(b);

  await page.locator('[data-action="new-channel"]').click();
  await expect(page.locator('#modalBody p')).toHaveText(`Create a text channel in ${a}. New channels stay on this device during the prototype.`);
  await page.keyboard.press('Escape');

  await page.locator('#openSettings').click();
  await expect(page.locator('#socialName')).toHaveValue(b);
  await expect(page.locator('#socialPreviewHandle')).toHaveText(`@${e}`);
  await page.getByRole('button', { name: 'View profile' }).click();
  await expect(page.locator('.social-card-copy h3')).toHaveText(b);
  await expect(page.locator('.social-card-copy small')).toHaveText(`@${e}`);
  await expect(page.locator('.social-card-copy p')).toHaveText(f);
  await page.keyboard.press('Escape');

  await page.locator('#channels .nav-item', { hasText: c }).click();
  await expect(page.locator('#channelHeading')).toContainText(c);
  await expect(page.locator('.social-group-detail p')).toHaveText(d);
  await page.locator('#pinButton').click();
  await expect(page.locator('#socialGroupName')).toHaveValue(c);
  await expect(page.locator('#socialGroupTopic')).toHaveValue(d);
  await expect(page.locator('.social-identity b')).toHaveText(c);
  await expectInert(page, { ownBodyScripts: 2 });
});

test('corrupt stored entries are skipped and the page still renders and sends', async ({ page, website }) => {
  await openDemo(page, website, {
    [STORE_KEY]: JSON.stringify({
      space: 'space1',
      channel: 'general',
      type: 'channel',
      messages: { 'space1:channel:general': [['Old', 'Today', 'kept', '♡ 0'], ['bad', 3], 'text', null], 'studio:channel:general': 'nope' },
      extra: [
        { id: 'space1', name: 'Bare Space', channels: [['general', 'Hi'], ['broken'], [1, 2], 'x'] },
        { id: 'space2', name: 'x'.repeat(60), channels: [] },
        { id: 'space3', name: 'No channels' },
        { id: 'studio', name: 'Impostor', channels: [] },
        null,
      ],
      channelLists: { studio: 'not a list', night: [['general', 'Only one'], [null, 'x']] },
    }),
  });
  await expect(page.locator('#spaceTitle')).toHaveText('Bare Space');
  await expect(page.locator('#customSpaces .rail-btn')).toHaveCount(1);
  await expect(page.locator('#channels .nav-item .name')).toHaveText(['general']);
  await expect(page.locator('#voices .nav-item')).toHaveCount(0);
  await expect(thread(page).locator('.message-text')).toHaveText([/Welcome to #general/, 'kept']);
  await send(page, 'still works');
  await expect(thread(page).locator('.message-text').last()).toHaveText('still works');
  await page.locator('.rail [data-space="studio"]').click();
  await expect(page.locator('#spaceTitle')).toHaveText('Studio North');
  await expect(page.locator('#channels .nav-item')).toHaveCount(5);
  await expect(thread(page).locator('.message')).toHaveCount(3);
  await page.locator('.rail [data-space="night"]').click();
  await expect(page.locator('#channels .nav-item .name')).toHaveText(['general']);
});

test('with storage refused the page starts from the built-in data and a send still shows', async ({ page, website }) => {
  await page.addInitScript(() => {
    Storage.prototype.getItem = () => { throw new DOMException('denied', 'SecurityError'); };
    Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
  });
  await openDemo(page, website);
  await expect(page.locator('#spaceTitle')).toHaveText('Studio North');
  await send(page, 'no storage', { enter: true });
  await expect(thread(page).locator('.message-text').last()).toHaveText('no storage');
  await expect(toast(page)).toHaveText('Saved locally in this browser — not sent to other users');
  await page.locator('#toggleTheme').click();
  await expect(page.locator('body')).toHaveAttribute('data-theme', 'dark');
});
