// Files in the chat tools between two people: inline pictures, the size
// limits around 184,320 bytes, large files through the upload route with an
// encoded query, the refusals and storage fallbacks, and which files the
// page shows or opens itself. Every page timer runs on the paused page clock.
import { readFileSync } from 'node:fs';
import { expect, test } from './fixtures.js';
import { messagesOf } from './core-world.js';
import {
  CREW,
  feedTexts,
  openGroup,
  openOnClock,
  personPage,
  PNG_PIXEL,
  recordPosts,
  rowOf,
  seedWorld,
  stepUntil,
} from './features-world.js';

const storedMessages = async (backend, user, group) =>
  (await backend.ok(`/v1/messages?type=group&id=${group.id}`, { token: user.token })).messages;
const textFile = (name, size) => ({ name, mimeType: 'text/plain', buffer: Buffer.alloc(size, 'a') });
const chip = (page) => page.locator('.velmo-selected-attachment');
const toast = (page) => page.locator('#liveToast');

// Records the type of every blob the page turns into an object URL.
function recordBlobTypes() {
  window.blobTypes = [];
  const make = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    window.blobTypes.push(blob.type);
    return make(blob);
  };
}

// A file as the chooser hands it over. `mimeType: ''` is built in the page,
// because Playwright would guess a type from the extension.
async function choose(page, file) {
  if (file.mimeType !== '') return page.locator('.velmo-file-input').setInputFiles(file);
  return page.locator('.velmo-file-input').evaluate((input, { name, text }) => {
    const files = new DataTransfer();
    files.items.add(new File([text], name, { type: '' }));
    input.files = files.files;
    input.dispatchEvent(new Event('change'));
  }, { name: file.name, text: file.buffer.toString() });
}

async function sendFile(page, file) {
  await choose(page, file);
  await expect(chip(page)).toBeVisible();
  await page.locator('#sendBtn').click();
  await expect(chip(page)).toBeHidden();
}

test('an inline picture reaches both people, opens in a new window and downloads under its name', async ({ page, browser, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  const [crew] = world.groups;
  const posts = recordPosts(page);
  await page.addInitScript(recordBlobTypes);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  const alice = await personPage(browser, site, world.users.alice);
  await openGroup(alice, 'Weekend Crew');

  await choose(page, { name: 'pixel.png', mimeType: 'image/png', buffer: PNG_PIXEL });
  await expect(chip(page).locator('.velmo-attachment-name')).toHaveText('📎 pixel.png · 1 KB');
  // An empty text is sent with a file.
  await page.locator('#sendBtn').click();
  await expect(chip(page)).toBeHidden();
  expect(posts).toEqual([
    { type: 'group', id: crew.id, body: '', attachment: { filename: 'pixel.png', mime: 'image/png', data: PNG_PIXEL.toString('base64') } },
  ]);

  for (const viewer of [page, alice]) {
    if (viewer === alice) await stepUntil(alice, async () => (await alice.locator('.velmo-message-image').count()) === 1);
    const image = viewer.locator('#messages .velmo-message-image');
    await expect(image).toHaveAttribute('alt', 'pixel.png');
    await expect(image).toHaveAttribute('src', /^blob:/);
    await expect.poll(() => image.evaluate((node) => node.complete && node.naturalWidth)).toBe(1);
    await expect(viewer.locator('#messages .velmo-file-line')).toContainText('pixel.png · 1 KB');
  }
  expect(await page.evaluate(() => window.blobTypes)).toEqual(['image/png']);

  const opened = page.context().waitForEvent('page');
  await page.locator('.velmo-message-image').click();
  expect((await opened).url()).toMatch(/^blob:/);
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Download' }).click();
  expect((await download).suggestedFilename()).toBe('pixel.png');
  // Both came from the one fetch of the picture.
  expect(await page.evaluate(() => window.blobTypes)).toEqual(['image/png']);
  await alice.context().close();
});

test("a conversation's pictures are let go when another opens, and fetched again on return", async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { ...CREW, groups: [...CREW.groups, { name: 'Book Club', owner: 'alice', members: ['bob'] }] });
  await page.addInitScript(() => {
    window.objectUrls = { made: [], revoked: [] };
    const [make, revoke] = [URL.createObjectURL, URL.revokeObjectURL];
    URL.createObjectURL = (blob) => {
      const url = make(blob);
      window.objectUrls.made.push(url);
      return url;
    };
    URL.revokeObjectURL = (url) => {
      window.objectUrls.revoked.push(url);
      revoke(url);
    };
  });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await sendFile(page, { name: 'pixel.png', mimeType: 'image/png', buffer: PNG_PIXEL });
  const image = page.locator('#messages .velmo-message-image');
  await expect(image).toHaveAttribute('src', /^blob:/);
  const first = await image.getAttribute('src');

  await openGroup(page, 'Book Club');
  await expect.poll(() => page.evaluate(() => window.objectUrls.revoked)).toEqual([first]);

  await openGroup(page, 'Weekend Crew');
  await expect(image).toHaveAttribute('src', /^blob:/);
  expect(await image.getAttribute('src')).not.toBe(first);
  await expect.poll(() => image.evaluate((node) => node.complete && node.naturalWidth)).toBe(1);
  expect(await page.evaluate(() => window.objectUrls)).toEqual({ made: [first, await image.getAttribute('src')], revoked: [first] });
});

test('184,320 bytes go inline; one byte more goes through the upload route with every query value encoded', async ({ page, browser, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  const [crew] = world.groups;
  const posts = recordPosts(page);
  const uploads = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/v1/uploads') uploads.push(request);
  });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');

  await sendFile(page, textFile('exact.txt', 184320));
  await expect(feedTexts(page)).toHaveCount(1);
  expect(posts[0].attachment.filename).toBe('exact.txt');
  expect(posts[0].attachment.data).toBe(Buffer.alloc(184320, 'a').toString('base64'));
  expect(uploads).toHaveLength(0);

  const hostile = 'notes&type=channel&id=elsewhere&size=1#.txt';
  await sendFile(page, textFile(hostile, 184321));
  await expect(feedTexts(page)).toHaveCount(2);
  expect(uploads).toHaveLength(1);
  const sent = new URL(uploads[0].url());
  expect([...sent.searchParams]).toEqual([
    ['type', 'group'],
    ['id', crew.id],
    ['filename', hostile],
    ['size', '184321'],
  ]);
  const headers = await uploads[0].allHeaders();
  expect(headers['content-type']).toBe('text/plain');
  expect(headers.authorization).toBe(`Bearer ${world.users.bob.token}`);
  const { id: uploadId } = await (await uploads[0].response()).json();
  expect(posts[1]).toEqual({ type: 'group', id: crew.id, body: '', uploadId });

  const card = page.locator('#messages .velmo-attachment').last();
  await expect(card.locator('.velmo-file-line')).toContainText(`${hostile} · 181 KB`);
  await expect(card.locator('.velmo-message-image')).toHaveCount(0);
  const stored = (await backend.ok(`/v1/messages?type=group&id=${crew.id}`, { token: world.users.alice.token })).messages;
  expect(stored.map((message) => [message.attachment.filename, message.attachment.byte_count])).toEqual([
    ['exact.txt', 184320],
    [hostile, 184321],
  ]);

  // The other member downloads the large file with its bytes intact.
  const alice = await personPage(browser, site, world.users.alice);
  await openGroup(alice, 'Weekend Crew');
  const download = alice.waitForEvent('download');
  await alice.locator('#messages .velmo-file-download').last().click();
  const file = await download;
  expect(file.suggestedFilename()).toBe(hostile);
  expect(readFileSync(await file.path())).toEqual(Buffer.alloc(184321, 'a'));
  await alice.context().close();
});

test('refusals: too large for the cap, empty, or of another type; an earlier pending file stays', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  let storage = { enabled: false, fileBytes: 26214400 };
  await page.route('**/v1/storage/status', (route) =>
    storage === null
      ? route.abort('connectionrefused')
      : route.fulfill({ json: storage, headers: { 'Access-Control-Allow-Origin': site.origin } }),
  );

  await choose(page, textFile('keep.txt', 10));
  await expect(chip(page)).toContainText('keep.txt');
  const cases = [
    // [storage answer, file, toast]
    [{ enabled: false, fileBytes: 26214400 }, textFile('big.txt', 200 * 1024), 'Files can be up to 180 KB right now.'],
    // The cap is the backend's; the text names 25 MB all the same.
    [{ enabled: true, fileBytes: 300000 }, textFile('big.txt', 300001), 'Files can be up to 25 MB right now.'],
    // Without a usable cap the inline limit holds.
    [{ enabled: true }, textFile('big.txt', 200 * 1024), 'Files can be up to 180 KB right now.'],
    [{ enabled: true, fileBytes: 0 }, textFile('big.txt', 200 * 1024), 'Files can be up to 180 KB right now.'],
    [null, textFile('big.txt', 200 * 1024), 'Files can be up to 180 KB right now.'],
    [{ enabled: true, fileBytes: 26214400 }, textFile('empty.txt', 0), 'Choose a nonempty file'],
    [{ enabled: true, fileBytes: 26214400 }, { name: 'notes.pdf', mimeType: '', buffer: Buffer.from('%PDF') }, 'Upload PNG, JPEG, GIF, WebP, PDF, TXT, ZIP, DOCX or XLSX'],
    [{ enabled: true, fileBytes: 26214400 }, { name: 'page.html', mimeType: 'text/html', buffer: Buffer.from('<p>') }, 'Upload PNG, JPEG, GIF, WebP, PDF, TXT, ZIP, DOCX or XLSX'],
    [{ enabled: true, fileBytes: 26214400 }, { name: 'logo.svg', mimeType: 'image/svg+xml', buffer: Buffer.from('<svg/>') }, 'Upload PNG, JPEG, GIF, WebP, PDF, TXT, ZIP, DOCX or XLSX'],
  ];
  for (const [answer, file, text] of cases) {
    storage = answer;
    await page.evaluate(() => (document.getElementById('liveToast').textContent = ''));
    await choose(page, file);
    await expect(toast(page), `${file.name} with ${JSON.stringify(answer)}`).toHaveText(text);
    await expect(chip(page)).toContainText('keep.txt');
    expect(await page.locator('.velmo-file-input').evaluate((input) => input.files.length)).toBe(0);
  }
  await page.locator('.velmo-selected-attachment .velmo-clear-attachment').click();
  await expect(chip(page)).toBeHidden();
});

test('a large file that cannot be uploaded keeps the text, the reply and the file for the next try', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  const [crew] = world.groups;
  await backend.control('seed', { messages: [{ type: 'group', id: crew.id, sender: 'alice', body: 'send the notes' }] });
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await rowOf(page, 'send the notes').hover();
  await rowOf(page, 'send the notes').getByRole('button', { name: 'Reply', exact: true }).click();
  await choose(page, textFile('notes.txt', 200 * 1024));
  await page.locator('#messageBody').fill('here');

  // Large uploads switched off between choosing and sending.
  await page.route('**/v1/storage/status', (route) =>
    route.fulfill({ json: { enabled: false }, headers: { 'Access-Control-Allow-Origin': site.origin } }),
  );
  await page.locator('#sendBtn').click();
  await expect(toast(page)).toHaveText('Larger uploads are not enabled yet');
  await page.unroute('**/v1/storage/status');

  await backend.control('fail', { path: '/v1/uploads', status: 507, error: 'Storage is full' });
  await page.locator('#sendBtn').click();
  await expect(toast(page)).toHaveText('Storage is full');
  await backend.control('fail', { path: '/v1/uploads', status: 502 });
  await page.locator('#sendBtn').click();
  await expect(toast(page)).toHaveText('Upload failed');

  await expect(page.locator('#messageBody')).toHaveValue('here');
  await expect(page.locator('.velmo-reply-compose')).toBeVisible();
  await expect(chip(page)).toContainText('notes.txt');
  await page.locator('#sendBtn').click();
  await expect(feedTexts(page)).toHaveText(['send the notes', 'here']);
  await expect(rowOf(page, 'here').locator('.velmo-quoted-reply')).toContainText('send the notes');
  expect(await messagesOf(backend, world.users.alice.token, 'group', crew.id)).toEqual(['send the notes', 'here']);
});

test('only PNG, JPEG, WebP and GIF are previewed, always as their own type; other files download as plain bytes', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  const [crew] = world.groups;
  await backend.control('seed', { messages: [{ type: 'group', id: crew.id, sender: 'alice', body: 'files' }] });
  const allow = { 'Access-Control-Allow-Origin': site.origin };
  const attachments = [
    { id: 'pic', filename: 'cat.png', content_type: 'image/png', byte_count: PNG_PIXEL.length },
    { id: 'svg', filename: 'logo.svg', content_type: 'image/svg+xml', byte_count: 60 },
    { id: 'html', filename: 'page.html', content_type: 'text/html', byte_count: 60 },
  ];
  // A backend that lies about its files: markup served for each of them,
  // the picture's bytes under a markup type.
  const [stored] = await storedMessages(backend, world.users.bob, crew);
  await page.route('**/v1/messages?*', (route) =>
    route.fulfill({ json: { messages: attachments.map((attachment, i) => ({ ...stored, id: `m${i}`, attachment })) }, headers: allow }),
  );
  await page.route('**/v1/attachments/*', (route) =>
    route.fulfill({
      headers: { ...allow, 'Content-Type': 'text/html' },
      body: route.request().url().endsWith('/pic') ? PNG_PIXEL : '<svg onload="window.pwned=1"></svg>',
    }),
  );
  await page.addInitScript(recordBlobTypes);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');

  await expect(page.locator('#messages .velmo-attachment')).toHaveCount(3);
  await expect(page.locator('#messages .velmo-message-image')).toHaveCount(1);
  await expect(page.locator('[id="msg-m0"] .velmo-message-image')).toHaveAttribute('src', /^blob:/);
  for (const id of ['m1', 'm2']) {
    const download = page.waitForEvent('download');
    await page.locator(`[id="msg-${id}"] .velmo-file-download`).click();
    await download;
  }
  expect(await page.evaluate(() => window.blobTypes)).toEqual(['image/png', 'application/octet-stream', 'application/octet-stream']);
  expect(await page.evaluate(() => window.pwned)).toBeUndefined();
});

test('a file the account may not fetch: the picture says so and the download explains', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  const [crew] = world.groups;
  await backend.control('seed', { messages: [{ type: 'group', id: crew.id, sender: 'alice', body: 'pic' }] });
  const [stored] = await storedMessages(backend, world.users.bob, crew);
  const attachment = { id: 'gone', filename: 'cat.png', content_type: 'image/png', byte_count: 10 };
  await page.route('**/v1/messages?*', (route) =>
    route.fulfill({ json: { messages: [{ ...stored, attachment }] }, headers: { 'Access-Control-Allow-Origin': site.origin } }),
  );
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  await expect(page.locator('.velmo-message-image')).toHaveAttribute('alt', 'Image unavailable');
  await page.getByRole('button', { name: 'Download' }).click();
  await expect(toast(page)).toHaveText("File isn't available to this account");
});

test('dropping files on the composer offers the first one; dragged text is left alone', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, CREW);
  await openOnClock(page, site, world.users.bob);
  await openGroup(page, 'Weekend Crew');
  const form = page.locator('#sendForm');
  // Text dragged over the composer is left to the browser.
  const text = await page.evaluateHandle(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'words');
    return data;
  });
  await form.dispatchEvent('dragover', { dataTransfer: text });
  await expect(form).not.toHaveClass(/velmo-drop/);

  const transfer = await page.evaluateHandle(() => {
    const data = new DataTransfer();
    data.items.add(new File(['first'], 'first.txt', { type: 'text/plain' }));
    data.items.add(new File(['second'], 'second.txt', { type: 'text/plain' }));
    return data;
  });
  await form.dispatchEvent('dragover', { dataTransfer: transfer });
  await expect(form).toHaveClass(/velmo-drop/);
  await form.dispatchEvent('dragleave', { dataTransfer: transfer });
  await expect(form).not.toHaveClass(/velmo-drop/);
  await form.dispatchEvent('dragover', { dataTransfer: transfer });
  await form.dispatchEvent('drop', { dataTransfer: transfer });
  await expect(form).not.toHaveClass(/velmo-drop/);
  await expect(chip(page)).toContainText('📎 first.txt · 1 KB');
});
