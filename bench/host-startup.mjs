// The desktop program's start-up and memory side by side with a bare web-view window
// (host/bench/bare_window.cpp); run by bench/host-startup. Both are started alternately by
// one WebKitWebDriver under one Xvfb, so a busy machine slows both alike and the ratio
// holds. A start runs from just before the program is executed (run-program.sh notes the
// time) to the page's own mark two animation frames after it shows its first view: the
// sign-in view for the program, the loaded page for the bare window. Both times are read
// on the one wall clock. Memory is the program and every process below it (the web-view
// processes), read a fixed while after that mark.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createBackendClient } from '../tests/support/backend-client.mjs';
import { startDriver } from '../tests/host/webdriver.mjs';
import { config, readCerts, startBackend } from '../scripts/lib/local-stack.mjs';

const runs = Number(process.env.RUNS || 11);
const SETTLE_MS = 1000;

const programs = [
  { name: 'bare window', binary: process.env.VELMO_BARE_WINDOW, mark: 'bare-painted' },
  { name: 'velmo', binary: process.env.VELMO_DESKTOP_AUTOMATION, mark: 'velmo-first-view-painted' },
];

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Once the page has set the mark: navigation start and the mark in ms since the epoch,
// and the page's milestones in ms after navigation start (the first view is the
// program's own mark, the load event's end for the bare window).
const readMark = `const [name] = args;
  for (;;) {
    const [mark] = performance.getEntriesByName(name, 'mark');
    if (mark) {
      const [page] = performance.getEntriesByType('navigation');
      const [view] = performance.getEntriesByName('velmo-first-view', 'mark');
      return {
        navigation: performance.timeOrigin,
        painted: performance.timeOrigin + mark.startTime,
        contentLoaded: page.domContentLoadedEventEnd,
        firstView: view ? view.startTime : page.loadEventEnd,
        markedAt: mark.startTime,
      };
    }
    await new Promise((r) => setTimeout(r, 20));
  }`;

const shown = (id) =>
  `const e = document.getElementById('${id}'); return !!e && !e.classList.contains('hidden') && e.offsetParent !== null;`;

// The program (found by its path: the benchmark may run in a process namespace whose
// ids /proc does not show) and every process below it.
function processTree(binary) {
  const children = new Map();
  let root = null;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) || []), Number(entry)]);
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === binary) root = Number(entry);
    } catch {
      // The process ended while being read.
    }
  }
  if (root === null) throw new Error(`${binary} is not running`);
  const tree = [root];
  for (let i = 0; i < tree.length; i += 1) tree.push(...(children.get(tree[i]) || []));
  return tree;
}

function kib(file, field) {
  const line = readFileSync(file, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return line ? Number(line.split(/\s+/)[1]) : 0;
}

// RSS, PSS and private memory (MiB) of the program's process tree, and its processes by
// name. PSS shares each library's pages among every process that maps them, so other
// programs on the machine move it; the private pages are the tree's alone.
function memory(binary) {
  const rows = [];
  for (const pid of processTree(binary)) {
    try {
      rows.push({
        name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
        rss: kib(`/proc/${pid}/status`, 'VmRSS') / 1024,
        pss: kib(`/proc/${pid}/smaps_rollup`, 'Pss') / 1024,
        own: (kib(`/proc/${pid}/smaps_rollup`, 'Private_Clean') + kib(`/proc/${pid}/smaps_rollup`, 'Private_Dirty')) / 1024,
      });
    } catch {
      // The process ended while being read.
    }
  }
  const total = (key) => rows.reduce((sum, row) => sum + row[key], 0);
  return { rss: total('rss'), pss: total('pss'), own: total('own'), parts: rows };
}

async function signIn(session, account) {
  await session.type('#authEmail', account.email);
  await session.type('#authPassword', account.password);
  await session.click('#authSubmit');
  await session.waitFor(shown('appView'));
}

// The sign-out button sits in the account pop-over; the benchmark presses it directly.
async function signOut(session) {
  await session.run("document.getElementById('signOutBtn').click();");
  await session.waitFor(shown('authView'));
}

// Starts whose page WebKit found hung, by program. WebKitWebDriver drops the session of a
// web process that stops answering, now and then the bare window's as well as the
// program's (one such deadlock, a settings backend's bus connect, desktop-env.sh avoids);
// such a start is not measured, and the program is started again.
const hung = Object.fromEntries(programs.map((program) => [program.name, 0]));
const MAX_HUNG_STARTS = 5;

// Whether `error` came from WebKitWebDriver ending the session over a hung page.
async function pageHung(session, error) {
  if (error.webdriver !== 'unknown error') return false;
  return session.url().then(
    () => false,
    (later) => later.webdriver === 'invalid session id',
  );
}

// One start of `program`: its times, and its memory at the first view (and signed in).
async function start(driver, program, account) {
  for (;;) {
    const session = await driver.open(program.binary);
    try {
      return await measure(session, program, account);
    } catch (error) {
      if (!(await pageHung(session, error)) || hung[program.name] >= MAX_HUNG_STARTS) {
        error.message = `${program.name}: ${error.message}`;
        throw error;
      }
      hung[program.name] += 1;
    } finally {
      await session.quit();
    }
  }
}

// The figures of one start, read from its open session.
async function measure(session, program, account) {
  const started = Number(readFileSync(path.join(session.dir, 'started'), 'utf8')) / 1e6;
  const page = await session.run(readMark, [program.mark]);
  await pause(SETTLE_MS);
  const result = {
    total: page.painted - started,
    toNavigation: page.navigation - started,
    navigationToPainted: page.painted - page.navigation,
    toContentLoaded: page.contentLoaded,
    contentLoadedToView: page.firstView - page.contentLoaded,
    viewToPainted: page.markedAt - page.firstView,
    firstView: memory(program.binary),
  };
  if (account) {
    await signIn(session, account);
    await session.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
    await pause(SETTLE_MS);
    result.signedIn = memory(program.binary);
    await signOut(session);
  }
  return result;
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const spread = (values, unit, digits = 0) =>
  `${median(values).toFixed(digits)}${unit && ` ${unit}`} (${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)})`;

function row(label, bare, velmo, unit, digits = 0) {
  const ratio = bare ? (median(velmo) / median(bare)).toFixed(2) : '';
  const cell = (values) => (values ? spread(values, unit, digits) : '—');
  console.log(`  ${label.padEnd(34)} ${cell(bare).padEnd(26)} ${cell(velmo).padEnd(26)} ${ratio}`);
}

const backend = await startBackend();
const drivers = [];
try {
  const client = createBackendClient({ baseUrl: config.backendUrl, ca: readCerts().ca });
  const account = await client.signUp();
  const accountFor = (program) => (program.name === 'velmo' ? account : null);

  // First starts with empty caches: each program gets a cache folder of its own (WebKit's
  // caches and the GL shader cache live there).
  const cold = {};
  for (const program of programs) {
    const caches = mkdtempSync(path.join(tmpdir(), 'velmo-bench-cache-'));
    const driver = await startDriver({ env: { XDG_CACHE_HOME: caches } });
    try {
      cold[program.name] = await start(driver, program, null);
    } finally {
      await driver.stop();
      rmSync(caches, { recursive: true, force: true });
    }
  }

  const driver = await startDriver();
  drivers.push(driver);
  // One unmeasured start of each fills the shared caches.
  for (const program of programs) await start(driver, program, null);
  const warm = Object.fromEntries(programs.map((program) => [program.name, []]));
  for (let run = 0; run < runs; run += 1) {
    for (const program of programs) warm[program.name].push(await start(driver, program, accountFor(program)));
  }

  const pick = (name, key) => warm[name].map((r) => r[key]);
  const mem = (name, when, key) => warm[name].filter((r) => r[when]).map((r) => r[when][key]);
  console.log(`${runs} interleaved warm starts of each; median (min–max); ratio velmo / bare window`);
  console.log(`  ${''.padEnd(34)} ${'bare window'.padEnd(26)} ${'velmo'.padEnd(26)} ratio`);
  row('exec to first view painted', pick('bare window', 'total'), pick('velmo', 'total'), 'ms');
  row('  exec to navigation start', pick('bare window', 'toNavigation'), pick('velmo', 'toNavigation'), 'ms');
  row('  navigation start to painted', pick('bare window', 'navigationToPainted'), pick('velmo', 'navigationToPainted'), 'ms');
  row('    to DOMContentLoaded done', pick('bare window', 'toContentLoaded'), pick('velmo', 'toContentLoaded'), 'ms');
  row('    then to the first view', pick('bare window', 'contentLoadedToView'), pick('velmo', 'contentLoadedToView'), 'ms');
  row('    then to two frames later', pick('bare window', 'viewToPainted'), pick('velmo', 'viewToPainted'), 'ms');
  // Each start of the program against the bare window's start just before it: steadier
  // than the ratio of medians while the machine's load drifts.
  const paired = warm.velmo.map((r, i) => r.total / warm['bare window'][i].total);
  console.log(`  start ratio of each pair: ${spread(paired, '', 2)}`);
  row('PSS at the first view', mem('bare window', 'firstView', 'pss'), mem('velmo', 'firstView', 'pss'), 'MiB', 1);
  row('RSS at the first view', mem('bare window', 'firstView', 'rss'), mem('velmo', 'firstView', 'rss'), 'MiB', 1);
  row('private at the first view', mem('bare window', 'firstView', 'own'), mem('velmo', 'firstView', 'own'), 'MiB', 1);
  row('PSS signed in', mem('bare window', 'firstView', 'pss'), mem('velmo', 'signedIn', 'pss'), 'MiB', 1);
  row('RSS signed in', mem('bare window', 'firstView', 'rss'), mem('velmo', 'signedIn', 'rss'), 'MiB', 1);
  row('private signed in', mem('bare window', 'firstView', 'own'), mem('velmo', 'signedIn', 'own'), 'MiB', 1);
  const pairedPss = (when) => warm.velmo.map((r, i) => r[when].pss / warm['bare window'][i].firstView.pss);
  console.log(`  PSS ratio of each pair: at the first view ${spread(pairedPss('firstView'), '', 2)}, signed in ${spread(pairedPss('signedIn'), '', 2)}`);
  const [bareCold, velmoCold] = [cold['bare window'], cold.velmo];
  console.log(
    `first start with empty caches: bare window ${bareCold.total.toFixed(0)} ms, velmo ${velmoCold.total.toFixed(0)} ms,` +
      ` ratio ${(velmoCold.total / bareCold.total).toFixed(2)}`,
  );
  console.log(`starts not measured because WebKit found their page hung: bare window ${hung['bare window']}, velmo ${hung.velmo}`);
  const processes = (result) => result.parts.map((p) => `${p.name} ${p.pss.toFixed(1)}`).join(', ');
  const last = (name, when) => warm[name].at(-1)[when];
  console.log(`PSS by process (MiB), last start: bare window: ${processes(last('bare window', 'firstView'))}`);
  console.log(`  velmo at the sign-in view: ${processes(last('velmo', 'firstView'))}`);
  console.log(`  velmo signed in: ${processes(last('velmo', 'signedIn'))}`);
} finally {
  for (const driver of drivers) await driver.stop();
  await backend.stop();
}
