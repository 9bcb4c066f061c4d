// The desktop program end to end, run through desktop-env.sh: its test build (the same
// program, drivable by WebDriver) under Xvfb, against the local backend, with a real
// keyring. The steps build on each other: sign in, restart, sign out.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { createBackendClient } from '../support/backend-client.mjs';
import { config, readCerts, startBackend } from '../../scripts/lib/local-stack.mjs';
import { shown, signIn } from './desktop-page.mjs';
import { startDriver } from './webdriver.mjs';

const binary = process.env.VELMO_DESKTOP_AUTOMATION;
const START_PAGE = `${config.assetOrigin}/beta/index.html`;
const TOKEN_KEY = 'velmo-free-token-v1';
const TOKEN_PATTERN = /^[A-Za-z0-9_-]{40,256}$/;

let backend;
let driver;
let client;
let account;
let savedToken;

before(async () => {
  assert.ok(binary, 'VELMO_DESKTOP_AUTOMATION names the test build of the program');
  backend = await startBackend();
  driver = await startDriver();
  client = createBackendClient({ baseUrl: config.backendUrl, ca: readCerts().ca });
  account = await client.signUp();
});

after(async () => {
  await driver?.stop();
  await backend?.stop();
});

// Runs one start of the program; the session ends (and the program with it) afterwards.
async function withProgram(steps) {
  const session = await driver.open(binary);
  try {
    await session.waitFor("return document.readyState === 'complete'");
    return await steps(session);
  } finally {
    await session.quit();
  }
}

// What the page keeps: the session storage and the host's saved sign-in.
const pageStorage = `return { stored: Object.entries(sessionStorage),
                             saved: await VelmoBridge.invoke('velmo_session_get') };`;

test('the window shows the client page from the asset table, with the sign-in view and the desktop note', async () => {
  await withProgram(async (session) => {
    await session.waitFor(shown('authView'));
    const page = await session.run(`
      const tabs = document.querySelector('.velmo-login-tabs');
      return {
        url: location.href,
        size: [innerWidth, innerHeight],
        title: await VelmoBridge.invoke('plugin:window|title'),
        desktop: document.documentElement.classList.contains('velmo-native-desktop') && window.VelmoNativeDesktop,
        noteAfterTabs: tabs.nextElementSibling.className,
        note: tabs.nextElementSibling.textContent,
        notes: document.querySelectorAll('.velmo-native-auth-note').length,
        passkeyTab: getComputedStyle(document.getElementById('passkeyTab')).display,
        backupPasskey: document.getElementById('backupPasskeyBtn').hidden,
        saved: await VelmoBridge.invoke('velmo_session_get'),
        // Registered by the setup hook; asks the backend, which has published no release.
        update: await VelmoBridge.invoke('plugin:updater|check', { timeout: 15000 }),
      };`);
    assert.deepEqual(page, {
      url: START_PAGE,
      size: [1240, 800],
      title: 'Velmo',
      desktop: true,
      noteAfterTabs: 'velmo-native-auth-note',
      note:
        'Desktop sign-in uses email and password. If you created a passkey-only account, open Velmo in your browser ' +
        'and enable email login from Edit profile first.',
      notes: 1,
      passkeyTab: 'none',
      backupPasskey: true,
      saved: null,
      update: null,
    });
    // The window keeps its minimum size of 830 by 600.
    await session.send('POST', '/window/rect', { width: 500, height: 400 });
    assert.deepEqual(await session.waitFor('return innerWidth < 1240 && [innerWidth, innerHeight];'), [830, 600]);
  });
});

test('signing in keeps the token in the keyring, never in session storage', async () => {
  await withProgram(async (session) => {
    await signIn(session, account);
    const { stored, saved } = await session.run(pageStorage);
    assert.deepEqual(stored, []);
    assert.match(saved, TOKEN_PATTERN);
    const me = await client.ok('/v1/me', { token: saved });
    assert.equal(me.profile.handle, account.handle);
    savedToken = saved;
  });
});

test('after a restart the session comes back from the keyring', async () => {
  assert.ok(savedToken, 'signed in by the previous step');
  await withProgram(async (session) => {
    await session.waitFor(shown('appView'));
    const { stored, saved } = await session.run(pageStorage);
    assert.equal(saved, savedToken);
    assert.ok(!stored.some(([, value]) => value.includes(savedToken)), 'no token in session storage');
  });
});

test('the window refuses to leave the asset origin', async () => {
  await withProgram(async (session) => {
    await session.setTimeouts({ pageLoad: 3000 });
    await session.navigate(`${config.backendUrl}/`).catch(() => {});
    assert.equal(await session.url(), START_PAGE);
    assert.equal(await session.run("return await VelmoBridge.invoke('velmo_session_get');"), savedToken);
  });
});

test('signing out clears the keyring entry', async () => {
  await withProgram(async (session) => {
    await session.waitFor(shown('appView'));
    // Sign-out sits in the account pop-over, as a person finds it.
    await session.click('#myName');
    await session.waitFor("return !!document.getElementById('velmoAccountPopover');");
    await session.click('#velmoAccountPopover [role="menuitem"]:last-child');
    await session.waitFor(shown('authView'));
    assert.equal(await session.run("return await VelmoBridge.invoke('velmo_session_get');"), null);
  });
  await withProgram(async (session) => {
    await session.waitFor(shown('authView'));
    assert.deepEqual(await session.run(pageStorage), { stored: [], saved: null });
  });
});
