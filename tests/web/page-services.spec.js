// The core's page services: pictures (upload caps, the revision-keyed cache,
// fetch answers), the member profile card, the shared modal, the toast and
// the recovery code dialog.
import { expect, test } from './fixtures.js';

const HOSTILE = '<img src=x onerror="window.pwned=1">Bo';

async function signedIn(page, site, backend, overrides) {
  const user = await backend.signUp(overrides);
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
  return user;
}

test('picture uploads keep to the caps; the new picture replaces the initials, fetched once', async ({ page, site, backend }) => {
  await signedIn(page, site, backend, { displayName: 'Ada Lovelace' });
  const uploads = [];
  const fetches = [];
  page.on('request', (request) => {
    if (!request.url().includes('/v1/media/')) return;
    (request.method() === 'POST' ? uploads : fetches).push(request.url());
  });

  const outcomes = await page.evaluate(async () => {
    const core = window.VelmoConnected;
    const { me } = core.getState();
    const canvas = Object.assign(document.createElement('canvas'), { width: 1, height: 1 });
    const png = new Uint8Array(await (await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'))).arrayBuffer());
    // A real PNG padded to an exact size; decoders ignore what follows its end.
    const padded = (size, type = 'image/png') => {
      const bytes = new Uint8Array(size);
      bytes.set(png.subarray(0, Math.min(png.length, size)));
      return new File([bytes], 'picture.png', { type });
    };
    const attempt = (file, variant = 'avatar') =>
      core.uploadMedia('user', me.id, variant, file).then((answer) => ({ answer }), (error) => ({ error: error.message }));
    return {
      tooBig: await attempt(padded(262_145)),
      emptyGif: await attempt(new File([], 'empty.gif', { type: 'image/gif' })),
      emptySvg: await attempt(new File([], 'empty.svg', { type: 'image/svg+xml' })),
      exact: await attempt(padded(262_144)),
    };
  });
  expect(outcomes.tooBig).toEqual({ error: 'This avatar must be smaller than 256 KiB. Try a smaller image or GIF.' });
  expect(outcomes.emptyGif).toEqual({ error: 'Please choose a nonempty image' });
  expect(outcomes.emptySvg).toEqual({ error: 'Only JPG, PNG, GIF and WebP images are supported' });
  expect(outcomes.exact.answer.rev).toBeTruthy();
  expect(uploads).toHaveLength(1);

  await page.evaluate(() => window.VelmoConnected.refreshProfile());
  await expect(page.locator('#accountBtn img')).toHaveCount(1);
  await expect(page.locator('#mySidebarAvatar > *')).toHaveCount(2);
  await expect(page.locator('#mySidebarAvatar > img + .statusdot')).toHaveCount(1);
  // Two elements showed the same picture through one fetch.
  expect(fetches).toHaveLength(1);
});

test('picture fetch: 404 is no picture; a foreign type and other errors fail', async ({ page, site, backend }) => {
  await signedIn(page, site, backend);
  const allow = { 'Access-Control-Allow-Origin': site.origin };
  await page.route('**/v1/media/user/svg/avatar', (route) =>
    route.fulfill({ status: 200, headers: { ...allow, 'Content-Type': 'image/svg+xml' }, body: '<svg xmlns="http://www.w3.org/2000/svg"/>' }),
  );
  await page.route('**/v1/media/user/gone/avatar', (route) => route.fulfill({ status: 401, headers: allow, body: '{}' }));
  const results = await page.evaluate(async () => {
    const { getMediaBlob, getState } = window.VelmoConnected;
    const settle = (path) => getMediaBlob(path).then((value) => value, (error) => `error: ${error.message}`);
    return [
      await settle(`/v1/media/user/${getState().me.id}/banner`),
      await settle('/v1/media/user/svg/avatar'),
      await settle('/v1/media/user/gone/avatar'),
    ];
  });
  expect(results).toEqual([null, 'error: Invalid image format', 'error: Unable to load image']);
  // A 401 on a picture does not end the session.
  await expect(page.locator('#appView')).toBeVisible();
});

test('member profile: user text is shown as text; an unknown handle is reported', async ({ page, site, backend }) => {
  await backend.signUp({ handle: 'bob_card', displayName: HOSTILE });
  await signedIn(page, site, backend);
  await page.evaluate(() => window.VelmoConnected.showMemberProfile('bob_card'));
  await expect(page.locator('#liveModal h2')).toHaveText(HOSTILE);
  const card = page.locator('#memberProfileCard .velmo-profile-card');
  await expect(card.locator('.velmo-profile-details strong')).toHaveText(HOSTILE);
  await expect(card.locator('.velmo-profile-details small')).toHaveText('@bob_card');
  await expect(card.locator('.velmo-profile-details p')).toHaveText('No bio yet.');
  await expect(card.locator('.velmo-profile-photo')).toHaveText('<S');
  await expect(page.locator('#liveModal img')).toHaveCount(0);
  expect(await page.evaluate(() => window.pwned)).toBeUndefined();

  await page.evaluate(() => window.VelmoConnected.showMemberProfile('nobody_here'));
  await expect(page.locator('#liveToast')).toHaveText('Member not found');
});

test('the shared modal: title as text, three ways to close, Escape held by the crop editor', async ({ page, site }) => {
  await site.openClient(page);
  await page.evaluate(() => {
    window.discoveryClosed = 0;
    window.VelmoDiscovery = { close: () => (window.discoveryClosed += 1) };
  });
  const open = () =>
    page.evaluate((title) => window.VelmoConnected.showModal(title, '<p id="probe">Fixed text</p>', () => {
      document.getElementById('probe').dataset.bound = 'yes';
    }), HOSTILE);
  const overlay = page.locator('#liveOverlay');

  await open();
  await expect(overlay).toHaveClass(/open/);
  await expect(page.locator('#liveModal h2')).toHaveText(HOSTILE);
  await expect(page.locator('#probe')).toHaveAttribute('data-bound', 'yes');
  await page.locator('#modalClose').click();
  await expect(overlay).not.toHaveClass(/open/);
  await expect(page.locator('#liveModal')).toBeEmpty();

  await open();
  await page.mouse.click(5, 5);
  await expect(overlay).not.toHaveClass(/open/);

  await open();
  await page.evaluate(() => document.body.append(Object.assign(document.createElement('div'), { className: 'velmo-crop-overlay' })));
  await page.keyboard.press('Escape');
  await expect(overlay).toHaveClass(/open/);
  await page.evaluate(() => document.querySelector('.velmo-crop-overlay').remove());
  await page.evaluate(() => document.getElementById('liveSidebar').classList.add('open'));
  await page.keyboard.press('Escape');
  await expect(overlay).not.toHaveClass(/open/);
  await expect(page.locator('#liveSidebar')).not.toHaveClass(/open/);
  expect(await page.evaluate(() => window.discoveryClosed)).toBe(3);
});

test('the toast stays 3.6 s after its latest text', async ({ page, site }) => {
  await page.clock.install();
  await site.openClient(page);
  // Stop the clock's own flow so only runFor moves it.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
  const toast = page.locator('#liveToast');
  await page.evaluate(() => window.VelmoConnected.toast('First'));
  await page.clock.runFor(1_000);
  await page.evaluate(() => window.VelmoConnected.toast('Second'));
  await page.clock.runFor(3_500);
  await expect(toast).toHaveClass(/show/);
  await expect(toast).toHaveText('Second');
  await page.clock.runFor(200);
  await expect(toast).not.toHaveClass(/show/);
});

test('the recovery code dialog copies the code, or says to copy it by hand', async ({ page, site, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.origin });
  await site.openClient(page);
  const code = 'ABCD-<b>EFGH</b>';
  await page.evaluate((value) => window.VelmoConnected.showRecoveryCode(value), code);
  await expect(page.locator('#recoveryIntro')).toHaveText('This is your one-time account recovery code.');
  await expect(page.locator('#recoveryCodeValue')).toHaveText(code);
  await page.locator('#copyRecoveryCode').click();
  await expect(page.locator('#liveToast')).toHaveText('Recovery code copied');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(code);

  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('Denied', 'NotAllowedError'));
  });
  await page.locator('#copyRecoveryCode').click();
  await expect(page.locator('#liveToast')).toHaveText('Select and copy the code manually');
  await page.locator('#savedRecoveryCode').click();
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/open/);
});
