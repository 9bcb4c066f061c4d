// What the pill and the panel show in each phase of the update controller.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createStatus } from '../../web/beta/native-updates-src/update-rules.js';
import { describeView } from '../../web/beta/native-updates-src/update-view-model.js';

function view(fields, { callActive = false, installStarted = false } = {}) {
  return describeView({ ...createStatus(), availableVersion: '0.3.6', ...fields }, { callActive, installStarted });
}

test('nothing shows while idle, checking, up to date or failed', () => {
  for (const state of ['idle', 'checking', 'up-to-date', 'error']) {
    const v = view({ state });
    assert.equal(v.pill.hidden, true, state);
    assert.equal(v.panelHidden, true, state);
    assert.equal(v.message, null, `${state} leaves the message line alone`);
  }
});

test('downloading shows the percentage in the pill, the panel and the track', () => {
  const v = view({ state: 'downloading', progress: 42 });
  assert.equal(v.pill.hidden, false);
  assert.equal(v.pill.text, 'Downloading update 42%');
  assert.equal(v.panelHidden, false);
  assert.equal(v.trackHidden, false);
  assert.equal(v.fillWidth, '42%');
  assert.equal(v.heading, 'Downloading Velmo 0.3.6');
  assert.equal(v.message, 'Downloading a verified update in the background (42%). You can keep using Velmo.');
  assert.equal(v.restart.hidden, true);
  assert.equal(v.laterHidden, false);
});

test('a ready update offers the restart unless a call is active', () => {
  const ready = view({ state: 'ready', progress: 100 });
  assert.equal(ready.pill.text, 'Update ready');
  assert.equal(ready.heading, 'Velmo 0.3.6 is ready');
  assert.equal(ready.message, "Your update is downloaded and verified. Restart Velmo when you're ready.");
  assert.deepEqual(ready.restart, { hidden: false, disabled: false });
  assert.equal(ready.trackHidden, true);

  const held = view({ state: 'ready' }, { callActive: true });
  assert.equal(held.message, 'Update downloaded. Finish your call or screen sharing before restarting.');
  assert.deepEqual(held.restart, { hidden: false, disabled: true });
});

test('"Later" hides only the panel of a ready update', () => {
  const later = view({ state: 'ready', deferred: true });
  assert.equal(later.panelHidden, true);
  assert.equal(later.pill.hidden, false);
  // During a download the flag has no visible effect.
  assert.equal(view({ state: 'downloading', deferred: true }).panelHidden, false);
});

test('installing disables the restart and hides "Later"', () => {
  const v = view({ state: 'installing' }, { installStarted: true });
  assert.equal(v.pill.text, 'Installing\u2026');
  assert.equal(v.heading, 'Installing Velmo\u2026');
  assert.equal(v.message, 'Velmo is closing to apply the update and will reopen automatically.');
  assert.deepEqual(v.restart, { hidden: false, disabled: true });
  assert.equal(v.laterHidden, true);
  assert.equal(v.panelHidden, false);
});
