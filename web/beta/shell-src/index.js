// Entry of the shell chrome. Publishes window.VelmoShell: the core calls
// `sync` after every navigation reload and feed render, and `home` to draw
// the dashboard while no conversation is open.
import { $, el, userText } from '../free-src/dom.js';
import { callModule } from '../free-src/hooks.js';
import { drawHome } from './home.js';

const api = () => window.VelmoConnected;

// Writes only what differs: the shell runs after every render, and a write
// of the same value still wakes every observer of the page.
function label(node, text) {
  if (!node) return;
  if (node.title !== text) node.title = text;
  if (node.getAttribute('aria-label') !== text) node.setAttribute('aria-label', text);
}

function setText(node, text) {
  if (node && node.textContent !== text) node.textContent = text;
}

function navButton(className, text, action) {
  const node = el('button', `nav-item ${className}`, text);
  node.type = 'button';
  node.addEventListener('click', action);
  return node;
}

function home() {
  const state = api()?.getState();
  if (!state || state.room) return;
  const friends = window.VelmoFriends;
  if (friends?.isFriendsView?.()) {
    friends.renderFriendsView?.();
    return;
  }
  const holder = $('#messages');
  if (holder) drawHome(holder, { ...state, chooseSpace: (id) => api().chooseSpace(id) });
}

// Outside a server the sidebar's header is Home's; the core bound the name as
// a settings button while a server was open.
function releaseServerName() {
  const name = $('#spaceName');
  if (!name) return;
  setText(name, 'Home');
  name.onclick = null;
  name.onkeydown = null;
  name.removeAttribute('role');
  name.removeAttribute('tabindex');
  name.removeAttribute('title');
}

function drawServerList(spaces, inServer) {
  const list = $('#shellServerList');
  if (!list) return;
  list.classList.toggle('hidden', inServer);
  if (inServer) {
    list.replaceChildren();
    return;
  }
  const entries = spaces.map((space) => {
    const entry = navButton('shell-server', null, () => api().chooseSpace(space.id));
    entry.append(userText('span', 'name', space.name));
    return entry;
  });
  if (entries.length === 0) entries.push(navButton('shell-server-create', '+ Create a server', () => window.VelmoServers.open()));
  list.replaceChildren(el('div', 'nav-caption', 'Your servers'), ...entries);
}

function sync() {
  const state = api()?.getState();
  if (!state) return;
  const atHome = !state.room;
  const inServer = Boolean(state.space);
  const app = $('#appView');
  app?.classList.toggle('is-home', atHome);
  app?.classList.toggle('has-space', inServer);
  if (!inServer) {
    releaseServerName();
    setText($('#spaceKind'), 'VELMO');
  }
  setText($('#composeHint'), 'Enter to send · Shift + Enter for a new line');
  $('#inviteBtn')?.classList.toggle('hidden', atHome);
  label($('#searchMembers'), 'Find a member');
  label($('#menuBtn'), 'Open channels and chats');
  drawServerList(state.spaces, inServer);
  if (atHome) home();
  callModule('VelmoServerMembers', 'sync');
  callModule('VelmoContextDetails', 'sync');
}

function init() {
  const toggle = el('button', 'button shell-details-button', 'Channel info');
  toggle.id = 'detailsToggle';
  toggle.type = 'button';
  toggle.setAttribute('aria-controls', 'liveDetails');
  toggle.setAttribute('aria-expanded', 'false');
  toggle.addEventListener('click', () => {
    const drawer = window.VelmoContextDetails;
    drawer?.toggle?.(!drawer.getState?.().open);
  });
  document.querySelector('.topbar .top-actions')?.append(toggle);

  const content = document.querySelector('#liveSidebar .space-content');
  if (content) {
    const row = el('div', 'shell-nav');
    row.append(
      navButton('shell-nav-home', '⌂  Home', () => $('#homeNav')?.click()),
      navButton('shell-nav-new', '+  New group', () => $('#newGroup')?.click()),
    );
    content.prepend(row);
  }
  const servers = el('div', 'shell-server-list');
  servers.id = 'shellServerList';
  $('#groupList')?.after(servers);

  label($('#addSpace'), 'Create or join a server');
  label($('#spaceMenu'), 'Server options');
  label($('#accountBtn'), 'Edit your profile');
  label($('#themeBtn'), 'Switch color theme');
  sync();
}

window.VelmoShell = { home, sync };
init();
