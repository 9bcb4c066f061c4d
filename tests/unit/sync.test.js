// The 12-second sync driven by a fake clock: which ticks re-read the messages
// and the navigation, and when a tick does nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createSync, SYNC_INTERVAL_MS } from '../../web/beta/free-src/sync.js';

// A page whose re-reads take `readMs` of clock time, so the stamps (taken when
// a re-read ends) trail the tick by that much, as they do in a browser.
// `deps` replaces any of the sync's inputs.
function page({ live = false, room = true, readMs = 150, deps = {} } = {}) {
  const page = { clock: 1_700_000_000_000, signedIn: true, hidden: false, live, room, reads: [], warnings: [], fail: null, timers: [], cleared: [] };
  const reread = (kind) => async () => {
    page.reads.push(kind);
    page.clock += readMs;
    if (page.fail === kind) throw new Error(`${kind} failed`);
  };
  page.sync = createSync({
    now: () => page.clock,
    setTimer: (fn, ms) => page.timers.push({ fn, ms }) - 1,
    clearTimer: (id) => page.cleared.push(id),
    isSignedIn: () => page.signedIn,
    isHidden: () => page.hidden,
    conversationOpen: () => page.room,
    liveConnected: () => page.live,
    reloadMessages: reread('messages'),
    reloadNavigation: reread('navigation'),
    warn: (...args) => page.warnings.push(args.join(' ')),
    ...deps,
  });
  // Runs `count` interval ticks and returns, per tick, what was re-read.
  page.ticks = async (count) => {
    const perTick = [];
    for (let i = 0; i < count; i += 1) {
      page.clock += SYNC_INTERVAL_MS - (page.clock % SYNC_INTERVAL_MS);
      page.reads = [];
      await page.sync.tick();
      perTick.push(page.reads.join('+') || '-');
    }
    return perTick;
  };
  return page;
}

test('socket down: messages every tick, navigation every second tick', async () => {
  const p = page();
  assert.deepEqual(await p.ticks(5), [
    'messages+navigation',
    'messages',
    'messages+navigation',
    'messages',
    'messages+navigation',
  ]);
});

test('socket open: messages on the first tick, then about every 72 s', async () => {
  const p = page({ live: true });
  const ticks = await p.ticks(13);
  const messageTicks = ticks.flatMap((reads, i) => (reads.includes('messages') ? [i] : []));
  assert.deepEqual(messageTicks, [0, 6, 12]);
});

test('no conversation open: only the navigation is re-read', async () => {
  const p = page({ room: false });
  assert.deepEqual(await p.ticks(4), ['navigation', '-', 'navigation', '-']);
});

test('nothing happens while signed out or hidden; the stamps wait for the return', async () => {
  const p = page();
  await p.ticks(1);
  p.hidden = true;
  assert.deepEqual(await p.ticks(10), Array(10).fill('-'));
  p.hidden = false;
  p.signedIn = false;
  assert.deepEqual(await p.ticks(2), ['-', '-']);
  p.signedIn = true;
  assert.deepEqual(await p.ticks(1), ['messages+navigation']);
});

test('a tick while the previous one still runs does nothing', async () => {
  let release;
  const p = page({ deps: { reloadMessages: () => new Promise((resolve) => (release = resolve)) } });
  const first = p.sync.tick();
  await p.sync.tick();
  assert.deepEqual(p.reads, []);
  release();
  await first;
  assert.deepEqual(p.reads, ['navigation']);
});

test('a failed message re-read skips that tick’s navigation, is logged and takes no stamp', async () => {
  const p = page();
  p.fail = 'messages';
  assert.deepEqual(await p.ticks(1), ['messages']);
  assert.deepEqual(p.warnings, ['Velmo sync: Error: messages failed']);
  p.fail = null;
  assert.deepEqual(await p.ticks(1), ['messages+navigation']);
});

test('a failure after the session ended is not logged', async () => {
  // The re-read meets a 401, which ends the session, and then fails.
  const p = page({
    room: false,
    deps: {
      reloadNavigation: async () => {
        p.signedIn = false;
        throw new Error('401');
      },
    },
  });
  await p.sync.tick();
  assert.deepEqual(p.warnings, []);
});

test('start replaces a running interval; the stamps survive stop and start', async () => {
  const p = page({ room: false });
  p.sync.start();
  p.sync.start();
  assert.deepEqual(p.cleared, [0]);
  assert.deepEqual(p.timers.map((timer) => timer.ms), [12_000, 12_000]);
  await p.timers[1].fn();
  assert.deepEqual(p.reads, ['navigation']);
  p.sync.stop();
  p.sync.start();
  p.clock += 5_000;
  p.reads = [];
  await p.timers[2].fn();
  assert.deepEqual(p.reads, [], 'a restart does not reset the navigation stamp');
});
