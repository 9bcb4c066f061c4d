// The contents of each settings section. Every renderer fills the empty pane
// it is given; `ctx.show(key)` moves to another section, `ctx.close()` closes
// the dialog and `ctx.isCurrent()` tells whether a newer render or a close
// happened while this one waited.
import { el, userText } from '../free-src/dom.js';
import { api, me, toast, copyText } from './core.js';
import { block, button, header, row, selectRow, switchRow } from './controls.js';
import { renderVoice, openDiagnostics } from './devices.js';
import { current, save } from './prefs.js';
import { FONT_SCALES, initials, maskEmail, zoneChoices } from './rules.js';
import { pathId } from '../free-src/request.js';

const STATUS_CHOICES = [
  { value: 'available', label: 'Online' },
  { value: 'away', label: 'Idle' },
  { value: 'busy', label: 'Do not disturb' },
  { value: 'invisible', label: 'Invisible' },
];

const notificationPermission = () => ('Notification' in window ? window.Notification.permission : 'Unsupported');

function accountCard(user, ctx) {
  const card = el('div', 'us-account-card');
  const avatar = el('span', 'us-avatar us-avatar-large', initials(user.display_name));
  if (user.avatar_rev) {
    api()
      .getMediaBlob(`/v1/media/user/${pathId(user.id)}/avatar`)
      .then((address) => {
        if (!address) return;
        const image = el('img');
        image.alt = '';
        image.src = address;
        image.addEventListener('load', () => URL.revokeObjectURL(address), { once: true });
        avatar.replaceChildren(image);
      })
      .catch(() => {});
  }
  const name = userText('strong', 'us-account-name', user.display_name);
  window.VelmoIdentity?.bind?.(avatar, user, 'avatar');
  window.VelmoIdentity?.bind?.(name, user, 'name');
  card.append(avatar, name, button('Edit profile', () => ctx.show('profiles')));
  return card;
}

function emailRow(email) {
  if (!email) return row('Email', 'No email sign-in configured');
  const text = userText('p', 'us-muted', maskEmail(email));
  let revealed = false;
  const toggle = button('Reveal', () => {
    revealed = !revealed;
    text.textContent = revealed ? email : maskEmail(email);
    toggle.textContent = revealed ? 'Hide' : 'Reveal';
  });
  return row('Email', text, toggle);
}

function account(pane, ctx) {
  const user = me();
  if (!user) return;
  const handle = `@${user.handle}`;
  pane.append(
    header('Account info', 'Your identity and sign-in details, all in one place.'),
    block(
      'Your account',
      null,
      accountCard(user, ctx),
      row('Username', userText('p', 'us-muted', handle), button('Copy', () => copyText(handle, 'Username copied'))),
      emailRow(user.email),
      row('Password & security', 'Manage sign-in methods, passkeys and recovery.', button('Manage', () => ctx.show('security'))),
      row('Logged-in devices', 'Review and revoke other sessions.', button('View devices', () => ctx.show('devices'))),
    ),
    block(
      'Presence',
      null,
      selectRow('Status', 'Choose how you appear to other members.', STATUS_CHOICES, user.status, {
        async onChange(status) {
          await api().request('/v1/profile', 'PATCH', { status });
          await api().refreshProfile();
          toast('Status updated');
        },
      }),
    ),
  );
}

function profiles(_pane, ctx) {
  ctx.close();
  window.VelmoProfileStudio.open();
}

const SECURITY_HEADERS = {
  security: ['Password & security', 'Choose how you sign in and protect access to your account.'],
  devices: ['Logged-in devices', 'Review active sessions and sign out devices you do not recognize.'],
  connections: ['Connected accounts', 'Manage the accounts you use to sign in to Velmo.'],
};

// The security panel puts itself into the editor area through `embed`.
const securitySection = (key) => async (pane, ctx) => {
  const area = el('div', 'us-editor', 'Loading account details…');
  area.id = 'usSecurityEditor';
  pane.append(header(...SECURITY_HEADERS[key]), area);
  await ctx.loadSecurityPanel();
};

async function safety(pane) {
  pane.append(header('Safety & support', 'Control unwanted contact, report abuse, ask for help and manage your data.'));
  await window.VelmoCustomerSafety.render(pane);
}

function messaging(pane, ctx) {
  pane.append(
    header('Messaging permissions', 'Control how new people can reach you.'),
    block(
      'Friend requests',
      null,
      switchRow('allowFriendRequests', 'Allow friend requests', 'When off, Velmo rejects new requests to your account. Existing friends stay connected.'),
      row(
        'Private messages',
        'One-to-one conversations are available between accepted friends.',
        button('Open Friends', () => {
          ctx.close();
          window.VelmoFriends.openFriends('all');
        }),
      ),
    ),
  );
}

function privacy(pane, ctx) {
  pane.append(
    header('Data & privacy', "Understand and control your account's visibility."),
    block(
      'Member discovery',
      null,
      switchRow(
        'discoverable',
        'Appear in member search',
        'When disabled, your account will not appear in search suggestions or directory results. Existing friends and people who know your exact username may still access your profile.',
      ),
    ),
    block(
      'Your data',
      null,
      row('Profile visibility', 'Your display name, avatar and bio are visible to signed-in members.', button('Edit profile', () => ctx.show('profiles'))),
      row('Private conversations', 'Servers and conversations require membership. Direct messages require an accepted friendship.'),
      row(
        'Call privacy',
        'Media travels directly between participants. Direct calling can use Velmo TURN relays when needed. A peer-to-peer connection may expose network information to call participants.',
      ),
      row('Device access', 'Revoke sessions on other browsers and devices.', button('Review devices', () => ctx.show('devices'))),
      row('New connections', 'Choose whether you receive new friend requests.', button('Messaging settings', () => ctx.show('messaging'))),
      row('Safety, reports & data', 'Block people, report abuse, download data, or request deletion.', button('Manage', () => ctx.show('safety'))),
    ),
  );
}

// Switching desktop alerts on needs the browser's permission; off needs nothing.
async function switchDesktopAlerts(ctx) {
  const on = !current().desktopNotifications;
  if (on) {
    if (!('Notification' in window)) throw new Error('Notifications are not supported by this browser');
    const permission = await window.Notification.requestPermission();
    if (permission !== 'granted') throw new Error('Allow notifications in browser site settings');
  }
  await save({ desktopNotifications: on });
  await ctx.show('notifications');
}

function notifications(pane, ctx) {
  const alerts = button(current().desktopNotifications ? 'Turn off' : 'Enable', async () => {
    alerts.disabled = true;
    try {
      await switchDesktopAlerts(ctx);
    } catch (error) {
      // A refused save was toasted already; the browser's refusals were not.
      if (!error?.toasted) toast(error?.message || 'Request failed');
    } finally {
      alerts.disabled = false;
    }
  });
  pane.append(
    header('Notifications', 'Choose how Velmo gets your attention.'),
    block(
      'Desktop alerts',
      'Background alerts need an open Velmo tab. Closed-browser push is not available.',
      row('Browser notifications', notificationPermission(), alerts),
      switchRow('messageSounds', 'Message sounds', 'Play an alert for incoming background messages.'),
      row('Server notifications', "Use a server's menu to mute it. Server owners can set all-message or mention defaults."),
    ),
  );
}

function appearance(pane, ctx) {
  const themes = el('div', 'us-themes');
  for (const [theme, label] of [['light', 'Light'], ['dark', 'Dark']]) {
    const choice = el('button', `us-theme ${theme}`);
    choice.type = 'button';
    choice.setAttribute('aria-pressed', String(current().theme === theme));
    choice.append(el('span', 'us-theme-preview', 'Aa'), el('span', 'us-theme-label', label));
    choice.addEventListener('click', async () => {
      choice.disabled = true;
      try {
        await save({ theme });
        if (ctx.isCurrent()) await ctx.show('appearance');
      } catch {
        // Toasted by save.
      } finally {
        choice.disabled = false;
      }
    });
    themes.append(choice);
  }
  pane.append(
    header('Appearance', 'A comfortable workspace, in your own style.'),
    block('Theme', null, themes),
    block(
      'Messages',
      null,
      selectRow('Chat text size', 'Adjust message text for easier reading.', FONT_SCALES, current().fontScale, { field: 'fontScale' }),
      switchRow('compactMessages', 'Compact messages', 'Reduce the spacing between messages.'),
    ),
  );
}

function accessibility(pane) {
  pane.append(
    header('Accessibility', 'Adjust the interface to what works for you.'),
    block(
      'Reading & movement',
      null,
      switchRow('reducedMotion', 'Reduce motion', 'Remove interface animations and transitions.'),
      switchRow('highContrast', 'Higher contrast', 'Strengthen borders and secondary text.'),
      selectRow('Message text size', 'Also available under Appearance.', FONT_SCALES, current().fontScale, { field: 'fontScale' }),
    ),
  );
}

function system(pane, ctx) {
  const media = Boolean(navigator.mediaDevices?.getUserMedia);
  const sharing = Boolean(navigator.mediaDevices?.getDisplayMedia);
  pane.append(
    header('System', 'Browser permissions and local app behavior.'),
    block(
      'This browser',
      null,
      row('Microphone & camera', media ? 'Media capture supported' : 'Media capture unavailable'),
      row('Screen sharing', sharing ? 'Supported by this browser' : 'Not supported by this browser'),
      row('Background notifications', notificationPermission(), button('Notification settings', () => ctx.show('notifications'))),
      row('Saved preferences', 'Account preferences sync when you sign in. Audio and camera device choices stay in this browser.'),
    ),
  );
}

function language(pane) {
  const stored = current().timezone;
  const zones = selectRow('Timezone', 'Choose a timezone for message timestamps.', zoneChoices(stored), stored, { field: 'timezone' });
  // A stored zone outside the list is the backend's text.
  zones.querySelector('select option:last-child')?.classList.add('velmo-user-text');
  pane.append(
    header('Language & time', 'Choose how dates and message times are displayed.'),
    block(
      'Formatting',
      null,
      row('Interface language', 'English. Additional translations are not available yet.'),
      switchRow('clock24', 'Use 24-hour time', 'Apply a 24-hour clock to message timestamps.'),
      zones,
    ),
  );
}

function developer(pane) {
  const user = me();
  const origin = window.location.origin;
  pane.append(
    header('Developer', 'Useful details for reporting a problem.'),
    block(
      'Connection & account',
      null,
      row('Your account ID', userText('p', 'us-muted us-mono', user?.id ?? ''), button('Copy ID', () => copyText(user?.id ?? '', 'Account ID copied'))),
      row('Velmo beta', userText('p', 'us-muted', origin), button('Copy app link', () => copyText(`${origin}/beta/`, 'Link copied', { quiet: true }))),
      row('Call diagnostics', 'Diagnostics omit IP addresses and raw network candidates.', button('Open', openDiagnostics)),
    ),
  );
}

export const SECTIONS = {
  account,
  profiles,
  security: securitySection('security'),
  devices: securitySection('devices'),
  connections: securitySection('connections'),
  safety,
  messaging,
  privacy,
  notifications,
  voice: renderVoice,
  appearance,
  accessibility,
  system,
  language,
  developer,
};
