// Browser end-to-end tests: Debian's Chromium against the local backend.
// One worker, because every worker's backend listens on the configured address.
import { defineConfig } from '@playwright/test';
import { readCerts } from '../support/stack.mjs';

export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // Trust exactly the local backend's test certificate, nothing else.
  `--ignore-certificate-errors-spki-list=${readCerts().spki}`,
];

// Call specs (call-*.spec.js) also get fake microphones and cameras, no
// permission prompts, ICE over loopback (the test network has nothing else,
// and without it no candidate is gathered) and sound without a user gesture.
export const callArgs = [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
];
// The settings dialog's device previews need the same fake devices.
const CALL_SPECS = /(call-[^/]*|settings-devices)\.spec\.js$/;

export default defineConfig({
  testDir: '.',
  testMatch: /.*\.spec\.js$/,
  workers: 1,
  fullyParallel: false,
  timeout: 30_000,
  expect: { timeout: 5_000 },
  retries: 0,
  reporter: process.env.VELMO_PLAYWRIGHT_JSON
    ? [['list'], ['json', { outputFile: process.env.VELMO_PLAYWRIGHT_JSON }]]
    : [['list']],
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: { executablePath: '/usr/bin/chromium', args: chromiumArgs },
    trace: 'off',
  },
  projects: [
    { name: 'page', testIgnore: CALL_SPECS },
    {
      name: 'call',
      testMatch: CALL_SPECS,
      use: { launchOptions: { executablePath: '/usr/bin/chromium', args: [...chromiumArgs, ...callArgs] } },
    },
  ],
});
