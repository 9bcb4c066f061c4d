// The update controller's page-free rules: download progress, error texts, the
// six-hour wait and which calls hold a restart.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  UPDATE_INTERVAL_MS,
  applyDownloadEvent,
  callIsActive,
  createStatus,
  errorText,
  waitingForInterval,
} from '../../web/beta/native-updates-src/update-rules.js';

function progressAfter(events) {
  const status = createStatus();
  return events.map((event) => {
    applyDownloadEvent(status, event);
    return status.progress;
  });
}

test('progress follows the bytes but stays below 100 until Finished', () => {
  const started = { event: 'Started', data: { contentLength: 1000 } };
  const chunk = (n) => ({ event: 'Progress', data: { chunkLength: n } });
  assert.deepEqual(progressAfter([started, chunk(10), chunk(245), chunk(744), chunk(1), { event: 'Finished' }]), [
    0, 1, 25, 99, 99, 100,
  ]);
  // More bytes than announced still shows 99 until the end.
  assert.deepEqual(progressAfter([started, chunk(5000)]), [0, 99]);
});

test('without a usable size the download shows 0% until it finishes', () => {
  for (const data of [{}, { contentLength: 0 }, { contentLength: -5 }, { contentLength: '1000' }, { contentLength: NaN }]) {
    const status = createStatus();
    const seen = [];
    for (const event of [{ event: 'Started', data }, { event: 'Progress', data: { chunkLength: 400 } }]) {
      applyDownloadEvent(status, event);
      seen.push(status.progress);
    }
    assert.deepEqual(seen, [0, 0], JSON.stringify(data));
    assert.equal(status.totalBytes, null);
    assert.equal(status.downloadedBytes, 400);
    applyDownloadEvent(status, { event: 'Finished' });
    assert.equal(status.progress, 100);
  }
});

test('chunks without a length count as 0 bytes', () => {
  const status = createStatus();
  applyDownloadEvent(status, { event: 'Started', data: { contentLength: 100 } });
  applyDownloadEvent(status, { event: 'Progress', data: {} });
  applyDownloadEvent(status, { event: 'Progress' });
  applyDownloadEvent(status, { event: 'Progress', data: { chunkLength: 30 } });
  assert.equal(status.downloadedBytes, 30);
  assert.equal(status.progress, 30);
});

test('error texts are the message, or the value, cut to 240 code units', () => {
  assert.equal(errorText(new Error('x'.repeat(300))), 'x'.repeat(240));
  assert.equal(errorText('the update server answered with status 500'), 'the update server answered with status 500');
  assert.equal(errorText({ message: 'from an object' }), 'from an object');
  assert.equal(errorText(undefined), 'undefined');
  // A surrogate pair cut in the middle stays cut: the limit counts code units.
  assert.equal(errorText('a'.repeat(239) + '😀').length, 240);
});

test('an answered check starts a six-hour wait', () => {
  const status = createStatus();
  const at = Date.parse('2024-05-01T12:00:00.000Z');
  assert.equal(waitingForInterval(status, at), false);
  status.lastChecked = new Date(at).toISOString();
  assert.equal(waitingForInterval(status, at + UPDATE_INTERVAL_MS - 1), true);
  assert.equal(waitingForInterval(status, at + UPDATE_INTERVAL_MS), false);
});

test('voice rooms, screen shares and live direct calls hold the restart', () => {
  const now = 1_700_000_000_000;
  const cases = [
    [null, null, false],
    [{}, null, false],
    [{ room: 'room-1' }, null, true],
    [{ room: null, sharing: true }, null, true],
    [{ room: null, sharing: false, muted: true }, null, false],
    [null, { status: 'ringing' }, true],
    [null, { status: 'accepted', expires_at: now / 1000 + 30 }, true],
    [null, { status: 'ringing', expires_at: now / 1000 - 1 }, false],
    [null, { status: 'ringing', expires_at: now / 1000 }, false],
    [null, { status: 'declined' }, false],
    [null, { status: 'ended', expires_at: now / 1000 + 30 }, false],
    [null, { status: 'missed' }, false],
  ];
  for (const [voice, call, expected] of cases) {
    assert.equal(callIsActive(voice, call, now), expected, JSON.stringify({ voice, call }));
  }
});
