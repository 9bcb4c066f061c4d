// The account pop-over over the rail button or the sidebar account row, the
// presence choice in it, and the microphone, deafen and settings controls
// of the account row.
import { $, el, userText } from '../free-src/dom.js';
import { api, bindIdentity, button, messageOf, pictureImage, withPicture } from './shared.js';
import { PRESENCE, friendPaths, popoverPlacement, presenceOf, twoLetters } from './rules.js';

let popover = null;
// Picture addresses the open pop-over shows as backgrounds; freed when it closes.
let backgrounds = [];

function setExpanded(value) {
  for (const id of ['#accountFooter', '#accountBtn']) $(id)?.setAttribute('aria-expanded', String(value));
}

export function closeAccountMenu() {
  popover?.remove();
  popover = null;
  for (const address of backgrounds) URL.revokeObjectURL(address);
  backgrounds = [];
  setExpanded(false);
}

function openSettings(section) {
  closeAccountMenu();
  window.VelmoSettings.open(section);
}

async function copyHandle(handle) {
  const text = `@${handle}`;
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== 'function') {
    api().toast(text);
    return;
  }
  try {
    await clipboard.writeText(text);
    api().toast('Username copied');
  } catch {
    api().toast(text);
  }
}

async function choosePresence(entry) {
  try {
    await api().request('/v1/profile', 'PATCH', { status: entry.value });
    await api().refreshProfile();
    closeAccountMenu();
    api().toast(`Status: ${entry.label}`);
  } catch (error) {
    api().toast(messageOf(error, 'Something went wrong'));
  }
}

function presenceList(me) {
  const list = el('div', 'velmo-popover-presence');
  list.hidden = true;
  for (const entry of PRESENCE) {
    const option = button('velmo-popover-presence-option', `${entry.glyph}  ${entry.label}`, () => choosePresence(entry));
    option.setAttribute('role', 'menuitemradio');
    option.setAttribute('aria-checked', String(me.status === entry.value));
    list.append(option);
  }
  return list;
}

function option(glyph, label, onClick) {
  const row = button('velmo-popover-option', null, onClick);
  row.setAttribute('role', 'menuitem');
  row.append(el('span', 'velmo-popover-option-icon', glyph), el('span', null, label));
  return row;
}

function menu(me, friends) {
  const items = el('div', 'velmo-popover-menu-items');
  const presence = presenceList(me);
  const statusRow = option('●', `${(presenceOf(me.status) ?? PRESENCE[0]).label}  ›`, () => {
    presence.hidden = !presence.hidden;
    statusRow.setAttribute('aria-expanded', String(!presence.hidden));
    if (!presence.hidden) presence.querySelector('button')?.focus();
  });
  statusRow.setAttribute('aria-expanded', 'false');
  items.append(
    option('✎', 'Edit profile', () => openSettings('profiles')),
    statusRow,
    presence,
    option('♧', 'Friends', () => friends.openFriends('all')),
    option('+', 'Add friends', () => friends.openFriends('add')),
    option('◈', 'Privacy & messaging', () => openSettings('privacy')),
    option('⚙', 'Account & security', () => openSettings('security')),
    option('⇥', 'Sign in to another account', () => {
      closeAccountMenu();
      $('#signOutBtn')?.click();
    }),
  );
  return items;
}

function build(me, friends) {
  const card = el('div', 'velmo-account-popover');
  card.id = 'velmoAccountPopover';
  card.setAttribute('role', 'menu');
  card.setAttribute('aria-label', 'Your account');
  bindIdentity(card, me, 'card');

  const banner = el('div', 'velmo-popover-banner');
  bindIdentity(banner, me, 'banner');
  if (me.banner_rev) {
    withPicture(friendPaths.picture(me.id, 'banner'), () => banner.isConnected, (address) => {
      backgrounds.push(address);
      banner.style.backgroundImage = `url("${address}")`;
    });
  }
  const avatar = el('div', 'velmo-popover-avatar', twoLetters(me.display_name));
  bindIdentity(avatar, me, 'avatar');
  if (me.avatar_rev) {
    withPicture(friendPaths.picture(me.id, 'avatar'), () => avatar.isConnected, (address) => avatar.replaceChildren(pictureImage(address)));
  }

  const user = el('div', 'velmo-popover-user');
  const name = userText('strong', null, me.display_name ?? '');
  bindIdentity(name, me, 'name');
  const copy = button('velmo-popover-copy', '⧉', () => copyHandle(me.handle ?? ''));
  copy.title = 'Copy username';
  copy.setAttribute('aria-label', 'Copy username');
  user.append(name, copy, userText('small', null, `@${me.handle ?? ''}`));

  card.append(banner, avatar, user, menu(me, friends));
  return card;
}

export function toggleAccountMenu(trigger, friends) {
  if (popover) {
    closeAccountMenu();
    return;
  }
  const me = api()?.getState().me;
  if (!me) return;
  popover = build(me, friends);
  document.body.append(popover);
  const anchor = trigger?.getBoundingClientRect ? trigger : $('#accountFooter');
  const place = popoverPlacement(anchor.getBoundingClientRect(), window.innerWidth, window.innerHeight);
  Object.assign(popover.style, {
    position: 'fixed',
    width: `${place.width}px`,
    left: `${place.left}px`,
    bottom: `${place.bottom}px`,
    maxHeight: `${place.maxHeight}px`,
  });
  setExpanded(true);
  popover.querySelector('button')?.focus();
}

export function bindPopoverDismissal() {
  document.addEventListener('pointerdown', (event) => {
    if (!popover) return;
    const target = event.target;
    if (popover.contains(target) || $('#accountFooter')?.contains(target) || $('#accountBtn')?.contains(target)) return;
    closeAccountMenu();
  });
  // Stopped at the document, so the core's Escape handling on the window
  // (modal and sidebar drawer) leaves this press alone; claimed for the
  // layers below (free-src/escape.js).
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !popover) return;
    closeAccountMenu();
    event.preventDefault();
    event.stopPropagation();
  });
  window.addEventListener('resize', () => {
    closeAccountMenu();
    window.VelmoFriendsExperience?.closeDm?.();
  });
}

// Account-row controls: microphone, deafen, settings.
const VOICE_CONTROLS = [
  { id: 'velmoMic', glyph: '♩', key: 'muted', title: 'Mute microphone', activeTitle: 'Unmute microphone', toggle: 'toggleMute' },
  { id: 'velmoDeafen', glyph: '◉', key: 'deafened', title: 'Deafen', activeTitle: 'Undeafen', toggle: 'toggleDeafen' },
];

const voice = () => window.VelmoVoice;

export function updateVoice() {
  const engine = voice();
  const status = (engine && typeof engine.getStatus === 'function' && engine.getStatus()) || {};
  for (const control of VOICE_CONTROLS) {
    const node = document.getElementById(control.id);
    if (!node) continue;
    const active = status[control.key] === true;
    node.classList.toggle('active', active);
    node.setAttribute('aria-pressed', String(active));
    node.title = active ? control.activeTitle : control.title;
  }
}

function toggleVoice(control) {
  const engine = voice();
  if (!engine || typeof engine.getStatus !== 'function') {
    api().toast('Voice controls unavailable');
    return;
  }
  engine[control.toggle]();
  updateVoice();
}

function control(id, glyph, title, onClick) {
  const node = button('velmo-control', glyph, onClick);
  node.id = id;
  node.title = title;
  node.setAttribute('aria-label', title);
  return node;
}

export function buildAccountControls() {
  const footer = $('#accountFooter');
  if (!footer || footer.querySelector('.velmo-account-controls')) return;
  const box = el('div', 'velmo-account-controls');
  for (const entry of VOICE_CONTROLS) {
    const node = control(entry.id, entry.glyph, entry.title, () => toggleVoice(entry));
    node.setAttribute('aria-pressed', 'false');
    box.append(node);
  }
  box.append(control('velmoSettings', '⚙', 'User settings', () => window.VelmoSettings.open()));
  footer.insertBefore(box, $('#signOutBtn'));
}
