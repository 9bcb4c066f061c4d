// The desktop update controller in Chromium, on a stand-in desktop origin, with a
// stand-in bridge whose answers the test gives, and the page clock for its timers.
import { build } from 'esbuild';
import path from 'node:path';
import { expect, test } from './fixtures.js';
import { config, repoRoot } from '../support/stack.mjs';

const DESKTOP = 'https://desktop.velmo.test';
const WEBSITE = 'https://website.velmo.test';
const START = new Date('2024-05-01T09:00:00Z').getTime();
const HOUR = 60 * 60 * 1000;
const CHECK = 'plugin:updater|check';
const DOWNLOAD = 'plugin:updater|download';
const INSTALL = 'plugin:updater|install';
const CLOSE = 'plugin:resources|close';
const HANDLE = { rid: 4, version: '0.3.6', currentVersion: '0.3.5', date: '2024-05-01T08:00:00Z', body: 'Fixes' };

// The controller's bundle with the desktop origin set to `origin`.
async function bundleFor(origin) {
  const built = await build({
    entryPoints: [path.join(repoRoot, 'web/beta/native-updates-src/index.js')],
    bundle: true,
    format: 'iife',
    write: false,
    define: { VELMO_DESKTOP_ORIGINS: JSON.stringify([origin]) },
    logLevel: 'silent',
  });
  return built.outputFiles[0].text;
}

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Velmo</title></head><body>
<header><div class="top-actions"><button type="button">Menu</button></div></header>
<textarea id="messageBody"></textarea>
<script defer src="/native-updates.bundle.js"></script></body></html>`;

// The host's bridge as the page sees it; every call waits until the test answers it,
// except releasing a handle, which the controller does not wait for.
function standInBridge() {
  const stand = { calls: [], waiting: [] };
  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage;
    }
    close() {}
  }
  window.VelmoBridge = {
    Channel,
    invoke(cmd, args) {
      stand.calls.push({ cmd, args: JSON.parse(JSON.stringify(args, (k, v) => (v instanceof Channel ? 'channel' : v))) });
      if (cmd === 'plugin:resources|close') return Promise.resolve(null);
      return new Promise((resolve, reject) => stand.waiting.push({ cmd, args, resolve, reject }));
    },
  };
  const take = (cmd) => {
    const at = stand.waiting.findIndex((w) => w.cmd === cmd);
    if (at < 0) throw new Error(`no ${cmd} call is waiting`);
    return stand.waiting.splice(at, 1)[0];
  };
  stand.answer = (cmd, value) => take(cmd).resolve(value);
  stand.fail = (cmd, text) => take(cmd).reject(text);
  stand.emit = (event) => stand.waiting.find((w) => w.cmd === 'plugin:updater|download').args.onEvent.onmessage(event);
  window.__stand = stand;
}

async function openPage(page, { origin = DESKTOP, bundle }) {
  await page.route(`${origin}/**`, (route) => {
    const file = new URL(route.request().url()).pathname;
    if (file.endsWith('.js')) return route.fulfill({ contentType: 'text/javascript', body: bundle });
    return route.fulfill({ contentType: 'text/html', body: PAGE });
  });
  await page.addInitScript(standInBridge);
  await page.clock.install({ time: START });
  await page.clock.pauseAt(START + 1000);
  await page.goto(`${origin}/beta/index.html`);
}

const commands = (page) => page.evaluate(() => window.__stand.calls.map((c) => c.cmd));
const callsOf = async (page, cmd) => (await page.evaluate(() => window.__stand.calls)).filter((c) => c.cmd === cmd);
const answer = (page, cmd, value) => page.evaluate(([c, v]) => window.__stand.answer(c, v), [cmd, value]);
const fail = (page, cmd, text) => page.evaluate(([c, t]) => window.__stand.fail(c, t), [cmd, text]);
const emit = (page, event) => page.evaluate((e) => window.__stand.emit(e), event);
const status = (page) => page.evaluate(() => ({ ...window.VelmoDesktopUpdater.status }));
const trigger = (page, target, type) =>
  page.evaluate(([t, e]) => (t === 'window' ? window : document).dispatchEvent(new Event(e)), [target, type]);

// Runs the first check and answers it with an update whose download is waiting.
async function startDownload(page) {
  await page.clock.runFor(3500);
  await expect.poll(() => commands(page)).toEqual([CHECK]);
  await answer(page, CHECK, HANDLE);
  await expect.poll(() => commands(page)).toEqual([CHECK, DOWNLOAD]);
}

async function readyUpdate(page) {
  await startDownload(page);
  await emit(page, { event: 'Started', data: { contentLength: 2000 } });
  await emit(page, { event: 'Progress', data: { chunkLength: 2000 } });
  await emit(page, { event: 'Finished' });
  await answer(page, DOWNLOAD, null);
  await expect(page.locator('.velmo-updater-pill')).toHaveText('Update ready');
}

let desktopBundle;
test.beforeAll(async () => {
  desktopBundle = await bundleFor(DESKTOP);
});

test.describe('update controller', () => {
  test('does nothing at all outside the desktop origin', async ({ page }) => {
    await openPage(page, { origin: WEBSITE, bundle: desktopBundle });
    await page.clock.runFor(3500 + 60_000);
    await trigger(page, 'window', 'focus');
    expect(await page.evaluate(() => 'VelmoDesktopUpdater' in window)).toBe(false);
    await expect(page.locator('.velmo-updater-pill, .velmo-update-panel')).toHaveCount(0);
    expect(await commands(page)).toEqual([]);
  });

  test('the shipped bundle tests for the configured asset origin', async ({ page }) => {
    // Built for velmo://localhost, it stays quiet on any other origin.
    await openPage(page, { bundle: await bundleFor(config.assetOrigin) });
    expect(await page.evaluate(() => 'VelmoDesktopUpdater' in window)).toBe(false);
  });

  test('no update shows nothing, and the next check waits six hours', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await expect(page.locator('.velmo-updater-pill')).toBeHidden();
    await page.clock.runFor(3499);
    expect(await commands(page)).toEqual([]);
    await page.clock.runFor(1);
    await expect.poll(() => callsOf(page, CHECK)).toEqual([{ cmd: CHECK, args: { timeout: 15000 } }]);
    await answer(page, CHECK, null);
    await expect.poll(async () => (await status(page)).state).toBe('up-to-date');
    await expect(page.locator('.velmo-updater-pill')).toBeHidden();
    await expect(page.locator('.velmo-update-panel')).toBeHidden();

    // Focus, visibility, network and the minute tick all respect the wait.
    await trigger(page, 'window', 'focus');
    await trigger(page, 'window', 'online');
    await trigger(page, 'document', 'visibilitychange');
    await page.clock.runFor(6 * HOUR - 60_000);
    expect(await commands(page)).toEqual([CHECK]);
    await page.clock.runFor(2 * 60_000);
    await expect.poll(() => commands(page)).toEqual([CHECK, CHECK]);
  });

  test('a failed check is retried at the next trigger', async ({ page }) => {
    const warnings = [];
    page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
    await openPage(page, { bundle: desktopBundle });
    await page.clock.runFor(3500);
    await expect.poll(() => commands(page)).toEqual([CHECK]);
    await fail(page, CHECK, 'the update server answered with status 500');
    await expect.poll(async () => (await status(page)).state).toBe('error');
    expect((await status(page)).lastChecked).toBe(null);
    await expect(page.locator('.velmo-updater-pill')).toBeHidden();
    await expect.poll(() => warnings).toEqual([
      'Velmo update check/download unavailable: the update server answered with status 500',
    ]);
    await trigger(page, 'window', 'focus');
    await expect.poll(() => commands(page)).toEqual([CHECK, CHECK]);
  });

  test('the download shows its progress and never 100% before it has finished', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await startDownload(page);
    const [download] = await callsOf(page, DOWNLOAD);
    expect(download.args).toEqual({ rid: 4, onEvent: 'channel', timeout: 60000 });

    const pill = page.locator('.velmo-updater-pill');
    const panel = page.locator('.velmo-update-panel');
    await expect(pill).toHaveText('Downloading update 0%');
    await expect(panel.locator('h3')).toHaveText('Downloading Velmo 0.3.6');
    await emit(page, { event: 'Started', data: { contentLength: 1000 } });
    for (const [chunk, shown] of [[250, 25], [500, 75], [249, 99], [1, 99]]) {
      await emit(page, { event: 'Progress', data: { chunkLength: chunk } });
      await expect(pill).toHaveText(`Downloading update ${shown}%`);
    }
    await expect(panel.locator('p')).toHaveText(
      'Downloading a verified update in the background (99%). You can keep using Velmo.',
    );
    await expect(panel.locator('.velmo-update-fill')).toHaveAttribute('style', 'width: 99%;');
    await expect(panel.locator('.velmo-update-primary')).toBeHidden();
    await emit(page, { event: 'Finished' });
    await expect(pill).toHaveText('Downloading update 100%');
    await answer(page, DOWNLOAD, null);
    await expect(pill).toHaveText('Update ready');
    await expect(pill).toHaveAttribute('aria-label', 'Velmo update status');
    expect(await page.locator('.top-actions .velmo-updater-pill').count()).toBe(1);
  });

  test('a ready update shows its panel; "Later" hides it and keeps the pill', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await readyUpdate(page);
    const panel = page.locator('.velmo-update-panel');
    await expect(panel).toBeVisible();
    await expect(panel).toHaveAttribute('role', 'status');
    await expect(panel.locator('h3')).toHaveText('Velmo 0.3.6 is ready');
    await expect(panel.locator('p')).toHaveText(
      "Your update is downloaded and verified. Restart Velmo when you're ready.",
    );
    await expect(panel.locator('.velmo-update-track')).toBeHidden();
    await expect(panel.getByRole('button', { name: 'Restart to update' })).toBeEnabled();

    await panel.getByRole('button', { name: 'Later' }).click();
    await expect(panel).toBeHidden();
    await expect(page.locator('.velmo-updater-pill')).toBeVisible();
    await page.clock.runFor(60_000);
    await expect(panel).toBeHidden();
    await page.locator('.velmo-updater-pill').click();
    await expect(panel).toBeVisible();
    // While an update is pending no further check runs, however long the program stays open.
    await page.clock.runFor(7 * HOUR);
    expect(await commands(page)).toEqual([CHECK, DOWNLOAD]);
  });

  test('the restart waits for calls, but not for an expired ringing call', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await readyUpdate(page);
    const restart = page.getByRole('button', { name: 'Restart to update' });
    const message = page.locator('.velmo-update-panel p');
    const held = 'Update downloaded. Finish your call or screen sharing before restarting.';
    // `expiresIn`: seconds from when the case is set up; the re-render comes a minute later.
    const cases = [
      { voice: { room: 'room-1', sharing: false }, call: null, busy: true },
      { voice: { room: null, sharing: true }, call: null, busy: true },
      { voice: null, call: { status: 'ringing' }, expiresIn: 600, busy: true },
      { voice: null, call: { status: 'accepted' }, busy: true },
      { voice: null, call: { status: 'ringing' }, expiresIn: 30, busy: false },
      { voice: { room: null, sharing: false }, call: { status: 'ended' }, busy: false },
    ];
    for (const { voice, call, expiresIn, busy } of cases) {
      await page.evaluate(([v, c, seconds]) => {
        if (c && seconds !== undefined) c.expires_at = Date.now() / 1000 + seconds;
        window.VelmoVoice = { getStatus: () => v || {} };
        window.VelmoDirectCalls = { getCurrent: () => c };
      }, [voice, call, expiresIn]);
      await page.clock.runFor(60_000); // the next tick re-renders
      await expect(restart).toBeEnabled({ enabled: !busy });
      await expect(message).toHaveText(busy ? held : "Your update is downloaded and verified. Restart Velmo when you're ready.");
      expect(await page.evaluate(() => window.VelmoDesktopUpdater.isBusy())).toBe(busy);
    }
    await page.evaluate(() => {
      window.VelmoVoice = { getStatus: () => ({ room: 'room-1' }) };
    });
    expect(await page.evaluate(() => window.VelmoDesktopUpdater.installUpdate())).toBe(false);
    await expect(restart).toBeDisabled();
    expect(await callsOf(page, INSTALL)).toEqual([]);
  });

  test('an unsent message in the composer asks before the restart', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await readyUpdate(page);
    const restart = page.getByRole('button', { name: 'Restart to update' });
    const questions = [];
    let accept = false;
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      return accept ? dialog.accept() : dialog.dismiss();
    });

    await page.locator('#messageBody').fill('half-written reply');
    await restart.click();
    await expect.poll(() => questions).toEqual([
      'You have an unsent message. Restarting will discard it. Restart and update anyway?',
    ]);
    expect(await callsOf(page, INSTALL)).toEqual([]);
    expect((await status(page)).state).toBe('ready');

    await page.locator('#messageBody').fill('   ');
    await restart.click();
    await expect.poll(() => callsOf(page, INSTALL)).toEqual([
      { cmd: INSTALL, args: { rid: 4, restartAfterInstall: true } },
    ]);
    expect(questions).toHaveLength(1); // only spaces: no question
    await expect(page.locator('.velmo-updater-pill')).toHaveText('Installing\u2026');
    await expect(page.locator('.velmo-update-panel h3')).toHaveText('Installing Velmo\u2026');
    await expect(restart).toBeDisabled();
    await expect(page.getByRole('button', { name: 'Later' })).toBeHidden();
  });

  test('an installer that cannot start leaves the update ready to try again', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await readyUpdate(page);
    await page.getByRole('button', { name: 'Restart to update' }).click();
    await expect.poll(() => callsOf(page, INSTALL)).toHaveLength(1);
    await fail(page, INSTALL, 'the installer could not be started: Exec format error');
    await expect(page.locator('.velmo-update-panel p')).toHaveText(
      'The update could not install. Your current Velmo version is safe. Try again.',
    );
    expect(await status(page)).toMatchObject({
      state: 'ready',
      error: 'the installer could not be started: Exec format error',
    });
    await expect(page.getByRole('button', { name: 'Restart to update' })).toBeEnabled();
    await page.clock.runFor(60_000); // the next render puts the ready text back
    await expect(page.locator('.velmo-update-panel p')).toHaveText(
      "Your update is downloaded and verified. Restart Velmo when you're ready.",
    );
    await page.getByRole('button', { name: 'Restart to update' }).click();
    await expect.poll(() => callsOf(page, INSTALL)).toHaveLength(2);
  });

  test('a failed download hides everything, closes the handle and waits for the next interval', async ({ page }) => {
    await openPage(page, { bundle: desktopBundle });
    await startDownload(page);
    await emit(page, { event: 'Started', data: {} });
    await emit(page, { event: 'Progress', data: { chunkLength: 4096 } });
    await expect(page.locator('.velmo-updater-pill')).toHaveText('Downloading update 0%');
    await fail(page, DOWNLOAD, 'x'.repeat(300));
    await expect(page.locator('.velmo-updater-pill')).toBeHidden();
    await expect(page.locator('.velmo-update-panel')).toBeHidden();
    expect(await status(page)).toMatchObject({ state: 'error', error: 'x'.repeat(240) });
    expect(await callsOf(page, CLOSE)).toEqual([{ cmd: CLOSE, args: { rid: 4 } }]);
    // The check answered, so a new one comes only with the first tick six hours after it.
    await trigger(page, 'window', 'focus');
    await page.clock.runFor(6 * HOUR - 60_000);
    expect(await commands(page)).toEqual([CHECK, DOWNLOAD, CLOSE]);
    await page.clock.runFor(2 * 60_000);
    await expect.poll(() => commands(page)).toEqual([CHECK, DOWNLOAD, CLOSE, CHECK]);
  });
});
