// Draws the navigation from the core state: the sidebar's identity row and
// the rail's account button, the server header, the rail, the channel list
// and the group list. Lists are rebuilt whole on every draw (a user has few
// servers and groups); pictures come from the revision-keyed media cache.
import { $, el, setUserText, userText } from './dom.js';
import { bindIdentity, callModule } from './hooks.js';
import { photoElement, showMedia } from './media.js';
import { channelListEntries, isRoom, railIcon, spaceKindLabel } from './navigation-rules.js';
import { state } from './state.js';
import { initials } from './text.js';

function paintAvatar(node, me) {
  node.textContent = initials(me?.display_name);
  if (!me) return;
  showMedia(node, 'user', me.id, 'avatar', me.avatar_rev);
  bindIdentity(node, me, 'avatar');
}

export function renderIdentity() {
  const me = state.me;
  const name = $('#myName');
  if (name) {
    setUserText(name, me?.display_name || 'Member');
    if (me) bindIdentity(name, me, 'name');
  }
  const handle = $('#myHandle');
  if (handle) setUserText(handle, `@${me?.handle ?? ''}`);
  const accountButton = $('#accountBtn');
  if (accountButton) paintAvatar(accountButton, me);
  const sidebarAvatar = $('#mySidebarAvatar');
  if (sidebarAvatar) {
    paintAvatar(sidebarAvatar, me);
    // The presence dot stays when the picture replaces the initials, and
    // shows the presence the user chose.
    const dot = el('span', 'statusdot');
    if (me?.status) dot.dataset.presence = me.status;
    sidebarAvatar.append(dot);
  }
  const footer = $('#accountFooter');
  if (footer && me) bindIdentity(footer, me, 'card');
}

// The server settings live in the servers module; the handler reads the
// selection when pressed, so a name left bound after going Home does nothing.
function openServerSettings() {
  if (state.space) window.VelmoServers.settings(state.space);
}

function bindServerName(name) {
  name.title = 'Server settings';
  name.setAttribute('role', 'button');
  name.tabIndex = 0;
  // Properties rather than listeners, so the shell chrome can lift them.
  name.onclick = openServerSettings;
  name.onkeydown = (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    openServerSettings();
  };
}

function renderSpaceHeader() {
  const { space } = state;
  const kind = $('#spaceKind');
  if (kind) kind.textContent = spaceKindLabel(space);
  const name = $('#spaceName');
  if (name) {
    setUserText(name, space ? space.name : 'Your conversations');
    if (space) bindServerName(name);
  }
  $('#spaceNav')?.classList.toggle('hidden', !space);
  $('#emptyNav')?.classList.toggle('hidden', state.spaces.length > 0 || state.groups.length > 0);
  $('#homeNav')?.classList.toggle('active', !space);
}

function railButton(space, core) {
  const button = el('button', 'rail-btn');
  button.type = 'button';
  button.classList.toggle('active', state.space?.id === space.id);
  button.title = space.name;
  button.setAttribute('aria-label', `Open server ${space.name}`);
  button.dataset.serverId = space.id;
  const icon = railIcon(space);
  if (icon) {
    const image = el('img');
    image.src = icon;
    image.alt = space.name;
    button.append(image);
  } else {
    button.textContent = initials(space.name);
  }
  button.addEventListener('click', () => core.chooseSpace(space.id));
  button.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    callModule('VelmoFeatures', 'spaceMenu', event, space);
  });
  return button;
}

function navItem(active, ...children) {
  const button = el('button', 'nav-item');
  button.type = 'button';
  button.classList.toggle('active', active);
  button.append(...children);
  return button;
}

function channelEntry(channel, core) {
  const button = navItem(isRoom(state.room, 'channel', channel.id), el('span', 'symbol', '#'), userText('span', 'name', channel.name));
  button.addEventListener('click', () => core.openChannel(channel));
  return button;
}

function groupEntry(group, core) {
  const picture = photoElement('group', group.id, 'avatar', group.avatar_rev, group.name);
  const button = navItem(isRoom(state.room, 'group', group.id), picture, userText('span', 'name', group.name));
  button.addEventListener('click', () => core.openGroup(group));
  return button;
}

export function renderNav(core) {
  renderIdentity();
  renderSpaceHeader();
  $('#spaceRail')?.replaceChildren(...state.spaces.map((space) => railButton(space, core)));
  $('#channelList')?.replaceChildren(
    ...channelListEntries(state.channels).map((entry) =>
      entry.heading ? userText('div', 'server-category', entry.heading) : channelEntry(entry.channel, core),
    ),
  );
  // Direct conversations are listed by the friends layer.
  $('#groupList')?.replaceChildren(
    ...state.groups.filter((group) => !group.is_direct).map((group) => groupEntry(group, core)),
  );
}
