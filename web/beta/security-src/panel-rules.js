// What the security panel shows for an overview, as plain data: sections in
// order, each with its rows and buttons. The DOM side only draws this model,
// so the texts and choices here run under node:test.

export const CLIENT_TEXT_LIMIT = 74;
const PASSKEY_ID_SHOWN = 8;

// Unix seconds in the browser's local date and time, or "Unknown".
export function formatTime(seconds, format = (date) => date.toLocaleString()) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return 'Unknown';
  return format(new Date(seconds * 1000));
}

// A session's client text is the user agent that signed in: outside input,
// cut to a fixed length by code points so no surrogate pair is split.
export function clientText(client) {
  const text = typeof client === 'string' ? client : '';
  return text ? [...text].slice(0, CLIENT_TEXT_LIMIT).join('') : 'Browser';
}

export function passkeySubtitle(passkey, format) {
  const id = String(passkey.id ?? '');
  return `Added ${formatTime(passkey.createdAt, format)} · ${[...id].slice(0, PASSKEY_ID_SHOWN).join('')}…`;
}

const list = (value) => (Array.isArray(value) ? value : []);

// A row: title and subtitle (user: true when either holds backend text), an
// optional badge and an optional action {label, action, subject, disabled}.
// A subtitle that sets backend text into page text is a list of pieces, the
// backend's as {user: text}, so that each can be isolated on its own.
function signInSection(overview) {
  const email = typeof overview.email === 'string' ? overview.email : '';
  const rows = [
    {
      title: 'Email & password',
      subtitle: email ? [{ user: email }, ' · Email not verified'] : 'Not set up',
      badge: overview.passwordEnabled ? 'Enabled' : null,
      action: overview.passwordEnabled ? { label: 'Change', action: 'changePassword' } : { label: 'Add', action: 'addPassword' },
    },
  ];
  if (overview.passwordEnabled) {
    rows.push({
      title: 'Email address',
      subtitle: 'Changing email requires security confirmation. Verification email is not yet available.',
      action: { label: 'Edit', action: 'changeEmail', subject: email },
    });
  }
  return {
    key: 'signin',
    head: 'Sign-in methods',
    caption: 'You can add methods without changing your username, communities, or messages.',
    rows,
    buttons: [],
  };
}

function passkeySection(overview, format) {
  const passkeys = list(overview.passkeys);
  const rows = passkeys.length === 0
    ? [{ title: 'No passkeys', subtitle: 'Add one for a faster login and a backup sign-in option' }]
    : passkeys.map((passkey) => ({
      title: String(passkey.label ?? ''),
      subtitle: passkeySubtitle(passkey, format),
      user: true,
      action: { label: 'Remove', action: 'removePasskey', subject: passkey },
    }));
  return {
    key: 'passkeys',
    head: 'Passkeys',
    caption: 'Windows Hello, phones and security keys. Each passkey belongs to this same account.',
    rows,
    buttons: [{ label: '+ Add passkey', action: 'addPasskey', style: 'accent' }],
  };
}

function googleRow(overview, format) {
  const google = overview.google && typeof overview.google === 'object' ? overview.google : null;
  const row = { title: 'Google', provider: 'G' };
  if (google) {
    return {
      ...row,
      subtitle: [{ user: String(google.email ?? '') }, ` · Linked ${formatTime(google.linkedAt, format)}`],
      badge: 'Linked',
      action: { label: 'Disconnect', action: 'disconnectGoogle' },
    };
  }
  if (overview.googleEnabled) return { ...row, subtitle: 'Not connected', action: { label: 'Connect', action: 'connectGoogle' } };
  return { ...row, subtitle: 'Waiting for Google OAuth setup', action: { label: 'Not configured', action: null, disabled: true } };
}

function sessionSection(overview, format) {
  const sessions = list(overview.sessions);
  const rows = sessions.map((session) => ({
    title: clientText(session.client),
    subtitle: `Signed in ${formatTime(session.createdAt, format)} · Expires ${formatTime(session.expiresAt, format)}`,
    user: true,
    badge: session.current ? 'This device' : null,
    action: session.current ? null : { label: 'Sign out', action: 'signOutSession', subject: session },
  }));
  const others = sessions.some((session) => !session.current);
  return {
    key: 'sessions',
    head: 'Active sessions',
    caption: "Sessions stay signed in for up to 30 days of inactivity, with a maximum of 180 days. Sign out devices you don't recognize.",
    rows,
    buttons: others ? [{ label: 'Sign out all other devices', action: 'signOutOthers', style: 'danger' }] : [],
  };
}

function recoverySection(overview) {
  return {
    key: 'recovery',
    head: 'Recovery & verification',
    caption: 'Email recovery and verification are not configured yet. Password accounts use a saved, one-time recovery code. Keep your code in a password manager; replacing it invalidates the previous one.',
    rows: overview.passwordEnabled
      ? [{
        title: 'One-time recovery code',
        subtitle: 'Lost your saved code? Confirm your identity to replace it. The old code stops working immediately.',
        action: { label: 'Replace code', action: 'replaceCode' },
      }]
      : [],
    buttons: [],
  };
}

export function panelSections(overview, format) {
  const view = overview && typeof overview === 'object' ? overview : {};
  return [
    signInSection(view),
    passkeySection(view, format),
    {
      key: 'connections',
      head: 'Connected accounts',
      caption: 'Social accounts are linked by their verified provider identity, never automatically by matching email.',
      rows: [googleRow(view, format)],
      buttons: [],
    },
    sessionSection(view, format),
    recoverySection(view),
  ];
}

// Which local methods can confirm the user's identity.
export function confirmationMethods(overview) {
  return { password: Boolean(overview?.passwordEnabled), passkey: list(overview?.passkeys).length > 0 };
}
