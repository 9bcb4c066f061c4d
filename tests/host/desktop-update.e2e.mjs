// A signed release reaching the running desktop program, end to end through
// desktop-env.sh: the key pair is made when this file starts and the test build is
// handed its public half; the release goes up through the local backend's test
// control; the program finds it on its own first check, shows the update pill, and on
// "Restart to update" starts the signed shell-script installer and exits 0. A
// tampered installer is refused and starts nothing.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeSigner } from '../backend/minisign.js';
import { createBackendClient } from '../support/backend-client.mjs';
import { config, readCerts, startBackend } from '../../scripts/lib/local-stack.mjs';
import { signIn } from './desktop-page.mjs';
import { readWhenWritten, startDriver } from './webdriver.mjs';

const binary = process.env.VELMO_DESKTOP_AUTOMATION;
const KEY_VARIABLE = 'VELMO_TEST_UPDATER_PUBKEY';
const VERSION = '0.4.0';
const INSTALLER_NAME = `velmo-${VERSION}-setup.sh`;
const UPDATE_FOLDER = /^velmo-update-[A-Za-z0-9]{6}$/;

const signer = makeSigner();
let work; // this run's files
let programTemp; // the program's TMPDIR, where its update folders go
let backend;
let driver;
let client;

before(async () => {
  assert.ok(binary, 'VELMO_DESKTOP_AUTOMATION names the test build of the program');
  work = mkdtempSync(path.join(tmpdir(), 'velmo-update-e2e-'));
  programTemp = path.join(work, 'program-temp');
  mkdirSync(programTemp);
  backend = await startBackend();
  client = createBackendClient({ baseUrl: config.backendUrl, ca: readCerts().ca });
  driver = await startDriver({
    env: { [KEY_VARIABLE]: Buffer.from(signer.publicKeyText).toString('base64'), TMPDIR: programTemp },
  });
});

after(async () => {
  await driver?.stop();
  await backend?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The stand-in installer: writes its own path and its arguments, one a line, to `record`.
function installerScript(record) {
  return Buffer.from(
    '#!/bin/sh\n# Velmo setup stand-in for the update test\n' +
      `printf '%s\\n' "$0" "$@" > '${record}.part' && mv '${record}.part' '${record}'\n`,
  );
}

// Publishes version 0.4.0 with `bytes` as its installer and a signature over `signed`.
function publish(bytes, signed = bytes) {
  const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${INSTALLER_NAME}\tversion:${VERSION}`;
  return client.control('release', {
    installer: { filename: INSTALLER_NAME, data: bytes.toString('base64') },
    signature: signer.sign(signed, comment),
    version: VERSION,
    notes: 'Faster start-up.',
    pub_date: new Date().toISOString(),
    platforms: ['windows-x86_64'],
  });
}

const updateFolders = () => readdirSync(programTemp).filter((name) => UPDATE_FOLDER.test(name));

// Keeps every text the update pill shows while it is visible, from now on. Returns the
// controller's state: still "idle" means the program's first check has not begun.
const watchPill = `
  const pill = document.querySelector('.velmo-updater-pill');
  const seen = (window.pillTexts = []);
  const note = () => {
    if (!pill.hidden && seen[seen.length - 1] !== pill.textContent) seen.push(pill.textContent);
  };
  new MutationObserver(note).observe(pill, { attributes: true, childList: true, characterData: true, subtree: true });
  return VelmoDesktopUpdater.status.state;`;

// Holds once the controller's first check (and any download) has come to an end.
const settled = `const { state, error, availableVersion } = VelmoDesktopUpdater.status;
  return !['idle', 'checking', 'downloading'].includes(state) && { state, error, availableVersion };`;

const updateView = `
  const pill = document.querySelector('.velmo-updater-pill');
  const panel = document.querySelector('.velmo-update-panel');
  const restart = panel.querySelector('.velmo-update-primary');
  return {
    pillTexts: window.pillTexts,
    pill: {
      shown: !pill.hidden,
      inTopBar: pill.parentElement.classList.contains('top-actions') && pill.offsetParent !== null,
    },
    panelShown: !panel.hidden && panel.getClientRects().length > 0,
    heading: panel.querySelector('h3').textContent,
    message: panel.querySelector('p').textContent,
    restart: { shown: !restart.hidden, enabled: !restart.disabled },
  };`;

test('only the test build reads the variable that names a test update key', () => {
  const shipped = path.join(path.dirname(binary), 'velmo');
  assert.ok(readFileSync(binary).includes(KEY_VARIABLE), 'the test build reads it');
  assert.ok(!readFileSync(shipped).includes(KEY_VARIABLE), 'the shipped program does not');
});

test('a tampered installer is refused after its download and nothing is started', async () => {
  const record = path.join(work, 'tampered-installer-ran');
  const signed = installerScript(record);
  const tampered = Buffer.from(signed);
  tampered[tampered.indexOf('stand-in')] ^= 0x20; // "Stand-in": still a working script
  await publish(tampered, signed);

  const session = await driver.open(binary);
  try {
    await session.waitFor("return document.readyState === 'complete'");
    const outcome = await session.waitFor(settled, { label: 'the first update check and download', attempts: 600 });
    assert.deepEqual(outcome, {
      state: 'error',
      error: 'the installer signature does not match the downloaded file',
      availableVersion: VERSION,
    });
    const view = await session.execute(updateView);
    assert.equal(view.panelShown, false, 'no update panel');
    assert.equal(view.pill.shown, false, 'no update pill');
    assert.equal(existsSync(record), false, 'the installer never ran');
    assert.deepEqual(updateFolders(), [], 'the refused download left no folder');
  } finally {
    await session.quit();
  }
});

test('a signed release shows the update pill, then installs on restart: the installer starts and the program exits 0', async (t) => {
  const record = path.join(work, 'installer-ran');
  await publish(installerScript(record));

  const session = await driver.open(binary);
  t.after(() => session.quit());
  await session.waitFor("return document.readyState === 'complete'");
  assert.equal(await session.execute(watchPill), 'idle', 'the pill is watched before the first check');
  const account = await client.signUp();
  await signIn(session, account);

  const outcome = await session.waitFor(settled, { label: 'the first update check and download', attempts: 600 });
  assert.deepEqual(outcome, { state: 'ready', error: null, availableVersion: VERSION });
  const { pillTexts, ...view } = await session.execute(updateView);

  // The pill counts up while the file arrives and reaches 100 only with the last
  // download event, before the check of the signature makes the update ready.
  const [first, ...rest] = pillTexts;
  assert.equal(first, 'Downloading update 0%');
  assert.equal(rest.pop(), 'Update ready');
  let previous = 0;
  rest.forEach((text, at) => {
    const percent = Number(text.match(/^Downloading update (\d+)%$/)?.[1]);
    const highest = at === rest.length - 1 ? 100 : 99;
    assert.ok(percent >= previous && percent <= highest, `pill text ${JSON.stringify(text)} after ${previous}%`);
    previous = percent;
  });
  assert.deepEqual(view, {
    pill: { shown: true, inTopBar: true },
    panelShown: true,
    heading: `Velmo ${VERSION} is ready`,
    message: "Your update is downloaded and verified. Restart Velmo when you're ready.",
    restart: { shown: true, enabled: true },
  });
  const [folder, ...others] = updateFolders();
  assert.equal(others.length, 0, 'one update folder');

  // The program may be gone before WebDriver answers the click.
  await session.click('.velmo-update-primary').catch(() => {});
  assert.equal(await session.exitCode(), 0, 'the program exits 0 once the installer has started');
  // The installer runs from the verified download, so the ending program must leave it.
  assert.ok(existsSync(path.join(programTemp, folder, 'package')), 'the installer is still in its folder');
  const installerRecord = await readWhenWritten(record, 30000);
  assert.ok(installerRecord !== null, 'the installer ran');
  assert.deepEqual(installerRecord.split('\n'), [
    path.join(programTemp, folder, 'package'),
    '/P',
    '/UPDATE',
    '/R',
    '/ARGS',
    '--automation',
    '',
  ]);
});
