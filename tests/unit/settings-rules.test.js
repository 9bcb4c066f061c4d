// Page-free rules of the settings dialog, the safety section and the review
// inbox: message time options, the first record's seed, the e-mail mask, the
// navigation search, the export file name and the review item's meta line.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { maskEmail, searchNavigation, seedPreferences, timeOptions, zoneChoices } from '../../web/beta/user-settings-src/rules.js';
import * as safety from '../../web/beta/safety-src/rules.js';

test('time options: the 12- or 24-hour clock, and only a zone Intl accepts', () => {
  for (const [prefs, expected] of [
    [{ clock24: false, timezone: 'local' }, { hour: 'numeric', minute: '2-digit', hour12: true }],
    [{ clock24: true, timezone: 'UTC' }, { hour: 'numeric', minute: '2-digit', hour12: false, timeZone: 'UTC' }],
    [{ clock24: true, timezone: 'Mars/Olympus' }, { hour: 'numeric', minute: '2-digit', hour12: false }],
    [{ timezone: '' }, { hour: 'numeric', minute: '2-digit', hour12: true }],
    [undefined, { hour: 'numeric', minute: '2-digit', hour12: true }],
  ]) {
    const options = timeOptions(prefs);
    assert.deepEqual(options, expected, JSON.stringify(prefs));
    // Every answer must be usable as it stands.
    new Intl.DateTimeFormat('en', options).format(0);
  }
  const utc = new Intl.DateTimeFormat('en', timeOptions({ clock24: true, timezone: 'UTC' })).format(Date.UTC(2026, 2, 2, 21, 5));
  assert.equal(utc, '21:05');
  assert.deepEqual(zoneChoices('Mars/Olympus').at(-1), { value: 'Mars/Olympus', label: 'Mars/Olympus' });
  assert.equal(zoneChoices('UTC').length, 7, 'a listed zone is not added again');
});

test('the first record comes from what this browser chose before', () => {
  const from = (stored) => seedPreferences((key) => stored[key] ?? null);
  assert.deepEqual(from({}), { theme: 'light', desktopNotifications: false, messageSounds: true });
  assert.deepEqual(from({ 'velmo-beta-theme': 'dark', 'velmo-alerts': 'on', 'velmo-alert-sounds': 'off' }), {
    theme: 'dark',
    desktopNotifications: true,
    messageSounds: false,
  });
  assert.deepEqual(from({ 'velmo-beta-theme': 'purple', 'velmo-alerts': 'yes', 'velmo-alert-sounds': 'maybe' }), {
    theme: 'light',
    desktopNotifications: false,
    messageSounds: true,
  });
});

test('e-mail mask and navigation search', () => {
  for (const [email, masked] of [
    ['alice@example.com', 'al••••@example.com'],
    ['a@b.io', 'a••••@b.io'],
    ['odd"@name"@example.org', 'od••••@example.org'],
  ]) assert.equal(maskEmail(email), masked);

  const dev = searchNavigation('DEV');
  assert.deepEqual([...dev.keys], ['devices', 'developer']);
  assert.deepEqual([...dev.groups], ['Account', 'Tools']);
  assert.equal(searchNavigation('').keys.size, 15);
  assert.equal(searchNavigation('zzz').groups.size, 0);
});

test('export name by UTC date; the deletion username must be the handle exactly', () => {
  assert.equal(safety.exportFileName(new Date('2026-03-02T23:59:59-05:00')), 'velmo-my-data-2026-03-03.json');
  for (const [typed, ok] of [['bob', true], [' bob ', true], ['Bob', false], ['@bob', false], ['', false]]) {
    assert.equal(safety.deletionConfirmed(typed, 'bob'), ok, typed);
  }
  assert.equal(safety.deletionConfirmed('', ''), false);
});

test('review items: title and meta line in a fixed order', () => {
  const at = (seconds) => `t${seconds}`;
  assert.equal(
    safety.metaLine({ reporter_handle: 'carol', target_handle: 'bob', message_id: 'm1', created_at: 5, status: 'open' }, at),
    'From: @carol · About: @bob · Message reference: m1 · t5 · Status: open',
  );
  const deletion = { requester_handle: 'alice', requested_at: 9, status: 'requested' };
  assert.equal(safety.metaLine(deletion, at), 'Account: @alice · t9 · Status: requested');
  assert.equal(safety.itemTitle(deletion), 'Account deletion');
  assert.equal(safety.itemTitle({ category: 'spam' }), 'spam');
  assert.equal(safety.metaLine({ submitter_handle: 'dave', created_at: 0, status: 'reviewing' }, at), 'From: @dave · t0 · Status: reviewing');
});
