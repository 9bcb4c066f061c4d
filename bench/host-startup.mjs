// The desktop program's start-up and memory, measured on its test build (the shipped
// program plus the WebDriver hook) through WebKitWebDriver; run by bench/host-startup.
// The start time runs from asking WebDriver for a session (which starts the program)
// until the sign-in view is shown and two animation frames have passed.
import { readFileSync, readdirSync } from 'node:fs';
import { createBackendClient } from '../tests/support/backend-client.mjs';
import { startDriver } from '../tests/host/webdriver.mjs';
import { config, readCerts, startBackend } from '../scripts/lib/local-stack.mjs';

const binary = process.env.VELMO_DESKTOP_AUTOMATION;
const runs = Number(process.env.RUNS || 7);

// Wall-clock time (ms since the epoch) at which process `pid` started.
function processStartedAt(pid) {
  const ticksPerSecond = 100;
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const bootedAt = Date.now() - uptime * 1000;
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return bootedAt + (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) * 1000) / ticksPerSecond;
}

const shown = (id) =>
  `const e = document.getElementById('${id}'); return !!e && !e.classList.contains('hidden') && e.offsetParent !== null;`;
// Page milestones (ms since the epoch): navigation start, the view seen, two frames later.
const paintedView = `const seen = performance.now();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const fcp = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
  return { origin: performance.timeOrigin, seen, painted: performance.now(), fcp: fcp ? fcp.startTime : null };`;

// The program and every process below it (the web-view processes).
function processTree() {
  const parents = new Map();
  let root = null;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === binary) root = Number(entry);
    } catch {
      // The process ended while being read.
    }
  }
  const tree = root === null ? [] : [root];
  for (let i = 0; i < tree.length; i += 1) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

function kib(file, field) {
  const line = readFileSync(file, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return line ? Number(line.split(/\s+/)[1]) : 0;
}

function memory() {
  const rows = processTree().map((pid) => ({
    name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
    rss: kib(`/proc/${pid}/status`, 'VmRSS'),
    pss: kib(`/proc/${pid}/smaps_rollup`, 'Pss'),
  }));
  const total = (key) => rows.reduce((sum, row) => sum + row[key], 0);
  const parts = rows.map((row) => `${row.name} ${(row.rss / 1024).toFixed(1)}`).join(', ');
  return `RSS ${(total('rss') / 1024).toFixed(1)} MiB, PSS ${(total('pss') / 1024).toFixed(1)} MiB (${parts})`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const backend = await startBackend();
const driver = await startDriver();
try {
  const client = createBackendClient({ baseUrl: config.backendUrl, ca: readCerts().ca });
  const account = await client.signUp();
  const starts = [];
  for (let run = 0; run < runs; run += 1) {
    const session = await driver.open(binary);
    try {
      const started = processStartedAt(processTree()[0]);
      await session.waitFor(shown('authView'), { interval: 5, attempts: 4000 });
      const page = await session.run(paintedView);
      starts.push({
        total: page.origin + page.painted - started,
        toNavigation: page.origin - started,
        toSeen: page.seen,
        toPainted: page.painted,
        fcp: page.fcp,
      });
      if (run === runs - 1) {
        console.log(`memory at the sign-in view: ${memory()}`);
        await session.type('#authEmail', account.email);
        await session.type('#authPassword', account.password);
        await session.click('#authSubmit');
        await session.waitFor(shown('appView'));
        await session.run(paintedView);
        console.log(`memory after sign-in: ${memory()}`);
        await session.click('#signOutBtn');
        await session.waitFor(shown('authView'));
      }
    } finally {
      await session.quit();
    }
  }
  const ms = (value) => `${value.toFixed(0)} ms`;
  const figure = (key) => {
    const values = starts.map((start) => start[key]).filter((value) => value !== null);
    return `median ${ms(median(values))} (min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))})`;
  };
  console.log(`over ${runs} starts (first start ${ms(starts[0].total)}):`);
  console.log(`  process start to sign-in view painted: ${figure('total')}`);
  console.log(`  process start to page navigation start: ${figure('toNavigation')}`);
  console.log(`  navigation start to sign-in view seen: ${figure('toSeen')}`);
  console.log(`  navigation start to sign-in view painted: ${figure('toPainted')}`);
  console.log(`  navigation start to first contentful paint: ${figure('fcp')}`);
} finally {
  await driver.stop();
  await backend.stop();
}
