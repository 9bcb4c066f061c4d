// The account's synced preferences: one record per user, GET and PATCH
// /v1/preferences. A PATCH names only the fields that change; unknown fields
// are ignored and a bad value refuses the whole change.
import * as check from './validate.js';

export const DEFAULT_PREFERENCES = Object.freeze({
  discoverable: true,
  allowFriendRequests: true,
  desktopNotifications: false,
  messageSounds: true,
  theme: 'light',
  fontScale: 100,
  reducedMotion: false,
  highContrast: false,
  compactMessages: false,
  clock24: false,
  language: 'en',
  timezone: 'local',
});

const SWITCHES = ['discoverable', 'allowFriendRequests', 'desktopNotifications', 'messageSounds', 'reducedMotion', 'highContrast', 'compactMessages', 'clock24'];
const FONT_SCALES = [90, 100, 110, 120];
const LANGUAGE = /^[a-z]{2,3}(-[A-Za-z0-9]{2,8})*$/;

// A zone the message times can be formatted in: "local", or a name that
// Intl accepts (it throws on every other one).
export function knownTimezone(value) {
  if (value === 'local') return true;
  if (typeof value !== 'string' || value === '' || value.length > 64) return false;
  try {
    new Intl.DateTimeFormat('en', { timeZone: value });
    return true;
  } catch {
    return false;
  }
}

// The checked fields of a PATCH body.
export function preferencePatch(body) {
  const patch = {};
  for (const key of SWITCHES) {
    if (body[key] === undefined) continue;
    if (typeof body[key] !== 'boolean') throw check.bad(`${key} must be true or false`);
    patch[key] = body[key];
  }
  if (body.theme !== undefined) patch.theme = check.oneOf(body.theme, 'theme', ['light', 'dark']);
  if (body.fontScale !== undefined) {
    if (!FONT_SCALES.includes(body.fontScale)) throw check.bad('fontScale must be one of: 90, 100, 110, 120');
    patch.fontScale = body.fontScale;
  }
  if (body.language !== undefined) {
    if (typeof body.language !== 'string' || !LANGUAGE.test(body.language) || body.language.length > 35) throw check.bad('language must be a language tag');
    patch.language = body.language;
  }
  if (body.timezone !== undefined) {
    if (!knownTimezone(body.timezone)) throw check.bad('timezone must be "local" or a known time zone name');
    patch.timezone = body.timezone;
  }
  return patch;
}

// The stored record over the defaults, or null when the account has none.
export function storedPreferences(store, userId) {
  const row = store.get('SELECT data FROM user_preferences WHERE user_id = ?', userId);
  if (!row) return null;
  let data = {};
  try {
    data = JSON.parse(row.data);
  } catch {
    // A damaged record reads as the defaults.
  }
  return { ...DEFAULT_PREFERENCES, ...data };
}

export function register(router, { store }) {
  router.add('GET', '/v1/preferences', ({ user }) => {
    const stored = storedPreferences(store, user.id);
    return { saved: stored !== null, preferences: stored ?? { ...DEFAULT_PREFERENCES } };
  });

  router.add('PATCH', '/v1/preferences', ({ body, user }) => {
    const patch = preferencePatch(body);
    const preferences = store.tx(() => {
      const next = { ...(storedPreferences(store, user.id) ?? DEFAULT_PREFERENCES), ...patch };
      store.run('INSERT INTO user_preferences (user_id, data) VALUES (?, ?) ON CONFLICT (user_id) DO UPDATE SET data = excluded.data', user.id, JSON.stringify(next));
      return next;
    });
    return { saved: true, preferences };
  });
}
