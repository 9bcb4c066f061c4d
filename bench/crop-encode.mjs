// The measuring half of bench/crop-encode (run it through that script). Opens
// the client page in Chromium, draws one noisy 4000×3000 picture (noise is the
// hardest case for the encoder's size cap), and for each variant and zoom
// opens the crop editor on it RUNS times, pressing "Apply crop" and timing until the
// file arrives. Prints the median and slowest time, the output bytes and the
// quality the encoding stopped at.
import { chromium } from '@playwright/test';
import { startStack } from '../tests/support/stack.mjs';
import { chromiumArgs } from '../tests/web/playwright.config.js';
import { quantile } from './lib/figures.mjs';

const RUNS = Number(process.argv[2] || 7);
// At zoom 1 the noise is averaged down; at 4 far less of it is.
const CASES = [
  ['avatar', 1, 262144],
  ['avatar', 4, 262144],
  ['banner', 1, 819200],
  ['banner', 4, 819200],
];

// Runs in the page: makes the noisy picture once and keeps it as a JPEG file.
async function makeNoisyPicture() {
  const canvas = document.createElement('canvas');
  canvas.width = 4000;
  canvas.height = 3000;
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(canvas.width, canvas.height);
  const words = new Uint32Array(image.data.buffer);
  let seed = 0x9e3779b9;
  for (let i = 0; i < words.length; i += 1) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    words[i] = (seed >>> 0) | 0xff000000;
  }
  ctx.putImageData(image, 0, 0);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.95));
  window.noisyPicture = new File([blob], 'noise.jpg', { type: 'image/jpeg' });
  // The quality of each encoding attempt, to report the step reached.
  window.encodeSteps = [];
  const real = HTMLCanvasElement.prototype.toBlob;
  HTMLCanvasElement.prototype.toBlob = function counted(callback, type, quality) {
    window.encodeSteps.push(quality);
    return real.call(this, callback, type, quality);
  };
  return blob.size;
}

// Runs in the page: one crop at a zoom, timed from the press on Apply to the file.
async function applyOnce({ variant, zoom }) {
  const editor = window.VelmoImageEditor;
  const pending = editor.cropFile(window.noisyPicture, variant);
  while (!document.querySelector('.velmo-crop-overlay')) await new Promise((resolve) => requestAnimationFrame(resolve));
  const slider = document.querySelector('.velmo-crop-slider');
  slider.value = String(zoom);
  slider.dispatchEvent(new Event('input'));
  window.encodeSteps = [];
  const apply = [...document.querySelectorAll('.velmo-crop-actions button')].find((node) => node.textContent === 'Apply crop');
  const started = performance.now();
  apply.click();
  const file = await pending;
  const ms = performance.now() - started;
  return { ms, bytes: file.size, type: file.type, quality: window.encodeSteps.at(-1), attempts: window.encodeSteps.length };
}

const stack = await startStack();
let browser;
try {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  const page = await browser.newPage();
  await page.goto(`${stack.websiteOrigin}/beta/`);
  await page.waitForFunction(() => window.VelmoImageEditor);
  const sourceBytes = await page.evaluate(makeNoisyPicture);
  console.log(`crop-encode: noisy 4000×3000 JPEG of ${sourceBytes} bytes, ${RUNS} runs per variant, Chromium ${browser.version()}`);
  for (const [variant, zoom, cap] of CASES) {
    await page.evaluate(applyOnce, { variant, zoom }); // warm-up, not counted
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) runs.push(await page.evaluate(applyOnce, { variant, zoom }));
    const times = runs.map((entry) => entry.ms);
    const last = runs.at(-1);
    console.log(
      `${variant} at zoom ${zoom}: Apply to file median ${quantile(times, 0.5).toFixed(1)} ms, slowest ${Math.max(...times).toFixed(1)} ms; ` +
        `${last.bytes} bytes ${last.type} (cap ${cap}), quality ${last.quality} after ${last.attempts} attempt(s)`,
    );
    if (runs.some((entry) => entry.bytes > cap)) process.exitCode = 1;
  }
} finally {
  await browser?.close();
  await stack.stop();
}
