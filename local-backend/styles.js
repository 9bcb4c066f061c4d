// Public appearance records (name style, nameplate, frame, colours, board):
// the batched query the identity layer sends, and reading and saving one's
// own. A record is stored only whole and only when every field is valid, so
// what others read back is always a complete, well-formed record.
import { HttpError } from './router.js';
import { findUser, person, USER_COLUMNS } from './records.js';
import * as check from './validate.js';
import { now } from './clock.js';

const QUERY_MAX = 50;
const COLOUR = /^#[0-9a-fA-F]{6}$/;
const CHOICES = {
  nameStyle: ['standard', 'serif', 'mono', 'gradient'],
  frame: ['none', 'halo', 'bloom', 'orbit'],
  effect: ['none', 'aurora', 'glow', 'dots'],
  nameplate: ['none', 'sage', 'twilight', 'ember', 'midnight-carbon', 'ocean-drift', 'sakura-glow', 'neon-grid', 'sunburst'],
};
const CAPS = {
  widgets: { items: 6, chars: 32 },
  widgetText: { items: 16, chars: 140 },
  wishlist: { items: 8, chars: 64 },
};

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// One text of the board under the text rule every field follows: lone
// surrogates become U+FFFD before the cap is counted; nothing is trimmed.
function boardText(value, label, cap) {
  if (typeof value !== 'string') throw check.bad(`${label} must be text of at most ${cap} characters`);
  return check.text(value, label, { max: cap, trim: false });
}

function stringList(value, field) {
  const cap = CAPS[field];
  if (!Array.isArray(value) || value.length > cap.items) throw check.bad(`${field} must be a list of at most ${cap.items} texts`);
  return value.map((item) => boardText(item, `Each entry of ${field}`, cap.chars));
}

// Keys name widgets, so they have the cap of a `widgets` entry.
const WIDGET_KEY_CHARS = CAPS.widgets.chars;

function widgetTexts(value) {
  const cap = CAPS.widgetText;
  if (!isPlainObject(value)) throw check.bad('widgetText must be an object');
  const entries = Object.entries(value);
  if (entries.length > cap.items) throw check.bad(`widgetText may hold at most ${cap.items} widgets`);
  return Object.fromEntries(entries.map(([key, text]) => [
    boardText(key, 'Each widget key', WIDGET_KEY_CHARS),
    boardText(text, 'Each widget text', cap.chars),
  ]));
}

// A record saved before widget keys had their cap loses the entries whose key
// is longer, which a save refuses now; otherwise every viewer is sent them.
// Answers null when nothing is over the cap.
export function styleWithinKeyCap(style) {
  const entries = Object.entries(style.widgetText);
  const kept = entries.filter(([key]) => key.length <= WIDGET_KEY_CHARS);
  return kept.length === entries.length ? null : { ...style, widgetText: Object.fromEntries(kept) };
}

// The nine fields of a record to store; anything else in the body is dropped.
export function validStyle(body) {
  if (!isPlainObject(body)) throw check.bad('The style must be an object');
  const style = {};
  for (const field of ['bannerColor', 'themeColor']) {
    if (typeof body[field] !== 'string' || !COLOUR.test(body[field])) throw check.bad(`${field} must be # and six hexadecimal digits`);
    style[field] = body[field];
  }
  for (const [field, allowed] of Object.entries(CHOICES)) style[field] = check.oneOf(body[field], field, allowed);
  style.widgets = stringList(body.widgets, 'widgets');
  style.widgetText = widgetTexts(body.widgetText);
  style.wishlist = stringList(body.wishlist, 'wishlist');
  return style;
}

function queryIds(value) {
  if (!Array.isArray(value) || value.length < 1 || value.length > QUERY_MAX || !value.every(check.isUuid)) {
    throw check.bad(`ids must be a list of 1 to ${QUERY_MAX} user ids`);
  }
  return [...new Set(value)];
}

const storedStyle = (store, userId) => {
  const row = store.get('SELECT style FROM profile_styles WHERE user_id = ?', userId);
  return row ? JSON.parse(row.style) : null;
};

export function register(router, { store }) {
  router.add('POST', '/v1/profile-styles/query', ({ body }) => {
    const ids = queryIds(body.ids);
    const marks = ids.map(() => '?').join(', ');
    const users = store.all(`SELECT ${USER_COLUMNS} FROM users u WHERE u.id IN (${marks})`, ...ids);
    const rows = store.all(`SELECT user_id, style FROM profile_styles WHERE user_id IN (${marks})`, ...ids);
    return {
      styles: Object.fromEntries(rows.map((row) => [row.user_id, JSON.parse(row.style)])),
      profiles: Object.fromEntries(users.map((user) => [user.id, person(user)])),
    };
  });

  router.add('GET', '/v1/profile-style', ({ query, user }) => {
    if (!query.has('handle')) return { style: storedStyle(store, user.id) };
    let handle = String(query.get('handle')).trim().toLowerCase();
    if (handle.startsWith('@')) handle = handle.slice(1);
    const member = /^[a-z0-9_]{3,24}$/.test(handle) ? findUser(store, 'handle', handle) : null;
    if (!member) throw new HttpError(404, 'No member with that username');
    return { style: storedStyle(store, member.id) };
  });

  router.add('PATCH', '/v1/profile-style', ({ body, user }) => {
    const style = validStyle(body);
    store.run(
      `INSERT INTO profile_styles (user_id, style, updated_at) VALUES (?, ?, ?)
       ON CONFLICT (user_id) DO UPDATE SET style = excluded.style, updated_at = excluded.updated_at`,
      user.id, JSON.stringify(style), now(),
    );
    return { style };
  });
}
