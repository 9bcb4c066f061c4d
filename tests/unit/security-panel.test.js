// What the security panel shows for an overview: sections in order, the rows
// and buttons each kind of account gets, and how backend texts are cut.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clientText, confirmationMethods, formatTime, panelSections } from '../../web/beta/security-src/panel-rules.js';

const at = () => 'T';
// Backend text set into a subtitle shows in brackets.
const subtitleText = (subtitle) => [].concat(subtitle).map((piece) => (typeof piece === 'string' ? piece : `[${piece.user}]`)).join('');
const summary = (overview) =>
  panelSections(overview, at).map((section) => [
    section.key,
    section.rows.map((row) => [row.title, subtitleText(row.subtitle), row.badge ?? null, row.action?.label ?? null]),
    section.buttons.map((button) => button.label),
  ]);

test('a password account with a passkey, a Google link and two sessions', () => {
  const overview = {
    email: 'Ada@Example.com',
    passwordEnabled: true,
    passkeys: [{ id: 'abcdefghijklmnop', label: 'Work laptop', createdAt: 1_700_000_000 }],
    google: { email: 'ada@gmail.example', linkedAt: 1_700_000_100 },
    googleEnabled: true,
    sessions: [
      { id: 's1', client: 'Firefox', createdAt: 1, expiresAt: 2, current: true },
      { id: 's2', client: '', createdAt: 1, expiresAt: 2, current: false },
    ],
  };
  assert.deepEqual(summary(overview), [
    ['signin', [
      ['Email & password', '[Ada@Example.com] · Email not verified', 'Enabled', 'Change'],
      ['Email address', 'Changing email requires security confirmation. Verification email is not yet available.', null, 'Edit'],
    ], []],
    ['passkeys', [['Work laptop', 'Added T · abcdefgh…', null, 'Remove']], ['+ Add passkey']],
    ['connections', [['Google', '[ada@gmail.example] · Linked T', 'Linked', 'Disconnect']], []],
    ['sessions', [
      ['Firefox', 'Signed in T · Expires T', 'This device', null],
      ['Browser', 'Signed in T · Expires T', null, 'Sign out'],
    ], ['Sign out all other devices']],
    ['recovery', [['One-time recovery code', 'Lost your saved code? Confirm your identity to replace it. The old code stops working immediately.', null, 'Replace code']], []],
  ]);
});

test('a passkey-only account without Google set up, on its only session', () => {
  const rows = Object.fromEntries(summary({ passwordEnabled: false, passkeys: [], googleEnabled: false, sessions: [{ id: 's', current: true }] })
    .map(([key, sectionRows, buttons]) => [key, { rows: sectionRows, buttons }]));
  assert.deepEqual(rows.signin.rows, [['Email & password', 'Not set up', null, 'Add']]);
  assert.deepEqual(rows.passkeys.rows, [['No passkeys', 'Add one for a faster login and a backup sign-in option', null, null]]);
  assert.deepEqual(rows.connections.rows, [['Google', 'Waiting for Google OAuth setup', null, 'Not configured']]);
  assert.equal(panelSections({ googleEnabled: false })[2].rows[0].action.disabled, true);
  assert.deepEqual(rows.sessions.buttons, []);
  assert.deepEqual(rows.recovery.rows, []);
  assert.deepEqual(summary({ googleEnabled: true })[2][1], [['Google', 'Not connected', null, 'Connect']]);
});

test('client texts are cut to 74 characters without splitting a character; times fall back to "Unknown"', () => {
  const cases = [
    ['', 'Browser'],
    [undefined, 'Browser'],
    ['x'.repeat(200), 'x'.repeat(74)],
    ['😀'.repeat(80), '😀'.repeat(74)],
    ['<b>agent</b>', '<b>agent</b>'],
  ];
  for (const [client, shown] of cases) assert.equal(clientText(client), shown, String(client));
  for (const missing of [undefined, null, 0, Number.NaN, 'soon']) assert.equal(formatTime(missing), 'Unknown');
  assert.equal(formatTime(86_400, (date) => date.toISOString()), '1970-01-02T00:00:00.000Z');
});

test('backend texts are marked for the text rule; the model carries what each button acts on', () => {
  const passkey = { id: 'k', label: 'Key', createdAt: 1 };
  const sections = panelSections({ email: 'a@b.c', passwordEnabled: true, passkeys: [passkey], sessions: [{ id: 's', client: 'UA' }] });
  // The e-mail row's page text stays outside the address's own element.
  assert.deepEqual(sections[0].rows[0].subtitle, [{ user: 'a@b.c' }, ' · Email not verified']);
  assert.equal(sections[1].rows[0].user, true);
  assert.equal(sections[1].rows[0].action.subject, passkey);
  assert.equal(sections[3].rows[0].user, true);
  assert.equal(sections[0].rows[1].action.subject, 'a@b.c');
  assert.deepEqual(confirmationMethods({ passwordEnabled: false, passkeys: [passkey] }), { password: false, passkey: true });
  assert.deepEqual(confirmationMethods(null), { password: false, passkey: false });
});
