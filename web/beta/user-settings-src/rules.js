// Page-free rules of the settings dialog: the preference defaults and the
// first record seeded from this browser, the message time format, the time
// zone choices, the e-mail mask, the navigation and its search, and which
// security panel sections each account section keeps.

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

export const STORAGE = {
  preferences: 'velmo-user-preferences',
  theme: 'velmo-beta-theme',
  alerts: 'velmo-alerts',
  sounds: 'velmo-alert-sounds',
  devices: 'velmo-media-devices',
};

// The first record of an account, from what this browser had chosen before
// anyone signed in. `read(key)` gives the stored text or null.
export function seedPreferences(read) {
  return {
    theme: read(STORAGE.theme) === 'dark' ? 'dark' : 'light',
    desktopNotifications: read(STORAGE.alerts) === 'on',
    messageSounds: read(STORAGE.sounds) !== 'off',
  };
}

// Whether Intl can format in a zone; remembered per name, since the feed
// asks once per render and an unknown name throws every time.
const zoneChecks = new Map();
export function zoneAccepted(name) {
  if (typeof name !== 'string' || name === '') return false;
  if (!zoneChecks.has(name)) {
    let accepted = true;
    try {
      new Intl.DateTimeFormat(undefined, { timeZone: name });
    } catch {
      accepted = false;
    }
    zoneChecks.set(name, accepted);
  }
  return zoneChecks.get(name);
}

// Message time format. A stored zone this browser does not know falls back
// to the device zone rather than breaking every message time.
export function timeOptions(prefs) {
  const options = { hour: 'numeric', minute: '2-digit', hour12: !prefs?.clock24 };
  const zone = prefs?.timezone;
  if (zone && zone !== 'local' && zoneAccepted(zone)) options.timeZone = zone;
  return options;
}

export const TIME_ZONES = [
  ['local', 'Device timezone'],
  ['America/Chicago', 'Central (Chicago)'],
  ['America/New_York', 'Eastern (New York)'],
  ['America/Denver', 'Mountain (Denver)'],
  ['America/Los_Angeles', 'Pacific (Los Angeles)'],
  ['Europe/London', 'London'],
  ['UTC', 'UTC'],
];

// The zone select's options; a stored zone outside the list comes last,
// named by itself.
export function zoneChoices(stored) {
  const choices = TIME_ZONES.map(([value, label]) => ({ value, label }));
  if (typeof stored === 'string' && stored && !choices.some((c) => c.value === stored)) choices.push({ value: stored, label: stored });
  return choices;
}

export const FONT_SCALES = [90, 100, 110, 120].map((value) => ({ value, label: `${value}%` }));

// "al••••@example.com": the first two characters, then the domain. A local
// part shorter than that gives only itself, so the "@" is never doubled.
export function maskEmail(email) {
  const text = String(email ?? '');
  const at = text.lastIndexOf('@');
  if (at < 0) return `${text.slice(0, 2)}••••`;
  return `${text.slice(0, Math.min(2, at))}••••@${text.slice(at + 1)}`;
}

// Two characters of a display name, upper case, for an avatar without a picture.
// Invisible format characters (direction overrides) are skipped.
export const initials = (name) => Array.from(String(name ?? '').replace(/\p{Cf}/gu, '').trim()).slice(0, 2).join('').toUpperCase() || '?';

export const NAVIGATION = [
  {
    group: 'Account',
    sections: [
      ['account', 'Account info', 'person'],
      ['profiles', 'Profiles', 'profile'],
      ['security', 'Password & security', 'shield'],
      ['devices', 'Logged-in devices', 'device'],
      ['connections', 'Connected accounts', 'link'],
      ['safety', 'Safety & support', 'shield'],
    ],
  },
  {
    group: 'Preferences',
    sections: [
      ['privacy', 'Data & privacy', 'lock'],
      ['messaging', 'Messaging permissions', 'chat'],
      ['notifications', 'Notifications', 'bell'],
    ],
  },
  {
    group: 'Experience',
    sections: [
      ['voice', 'Voice & video', 'mic'],
      ['appearance', 'Appearance', 'sun'],
      ['accessibility', 'Accessibility', 'eye'],
      ['system', 'System', 'device'],
      ['language', 'Language & time', 'clock'],
    ],
  },
  { group: 'Tools', sections: [['developer', 'Developer', 'code']] },
].map(({ group, sections }) => ({ group, sections: sections.map(([key, label, icon]) => ({ key, label, icon })) }));

export function sectionLabel(key) {
  for (const { sections } of NAVIGATION) {
    const found = sections.find((s) => s.key === key);
    if (found) return found.label;
  }
  return 'Settings';
}

// The search: which section keys and which groups stay visible for a text.
export function searchNavigation(text) {
  const needle = String(text ?? '').trim().toLowerCase();
  const keys = new Set();
  const groups = new Set();
  for (const { group, sections } of NAVIGATION) {
    for (const { key, label } of sections) {
      if (label.toLowerCase().includes(needle)) {
        keys.add(key);
        groups.add(group);
      }
    }
  }
  return { keys, groups };
}

// The security panel sections each account section shows.
export const SECURITY_SECTIONS = {
  security: ['signin', 'passkeys', 'recovery'],
  devices: ['sessions'],
  connections: ['connections'],
};

// The feed's message text size for a font scale record value.
export const fontScaleValue = (fontScale) => String(Number(fontScale) / 100);
