// The Home dashboard drawn into #messages while no conversation is open: the
// greeting, four action cards, the user's servers and group chats.
import { el, userText, withUserText } from '../free-src/dom.js';
import { railIcon } from '../free-src/navigation-rules.js';
import { badgeLetters, greetingName, serverKindLine } from './shell-rules.js';

const clickById = (id) => document.getElementById(id)?.click();
const openFriends = () => window.VelmoFriends.openFriends('add');
const createServer = () => window.VelmoServers.open();

function button(className, text, action) {
  const node = el('button', className, text);
  node.type = 'button';
  node.addEventListener('click', action);
  return node;
}

// A decorative sign; the icon layer draws over it.
function glyph(className, text) {
  const node = el('span', className, text);
  node.setAttribute('aria-hidden', 'true');
  return node;
}

const ACTIONS = [
  ['+', 'Create a server', 'A place for your group to talk and hang out.', createServer],
  ['↗', 'Join a server', 'Have an invite? Find your people here.', () => window.VelmoServers.join()],
  ['◎', 'Start a group chat', 'A smaller conversation, just for your circle.', () => clickById('newGroup')],
  ['♧', 'Add friends', 'Find someone by username and start a private DM.', openFriends],
];

function actionCard([icon, title, text, action]) {
  const card = button('home-action', null, action);
  const copy = el('span', 'home-action-copy');
  copy.append(el('strong', null, title), el('span', null, text));
  card.append(glyph('home-action-icon', icon), copy, glyph('home-action-arrow', '↗'));
  return card;
}

function serverBadge(space) {
  const badge = el('span', 'home-badge');
  badge.setAttribute('aria-hidden', 'true');
  const icon = railIcon(space);
  if (icon) {
    const image = el('img');
    image.src = icon;
    image.alt = '';
    badge.append(image);
  } else {
    badge.append(userText('span', null, badgeLetters(space.name)));
  }
  return badge;
}

function row(className, badge, name, line, action) {
  const node = button(className, null, action);
  const copy = el('span', 'home-row-copy');
  copy.append(userText('strong', null, name));
  if (line) copy.append(el('span', null, line));
  node.append(badge, copy, glyph('home-row-arrow', '→'));
  return node;
}

function emptyBox(title, text, label, action) {
  const box = el('div', 'home-empty');
  box.append(el('strong', null, title), el('p', null, text), button('button primary', label, action));
  return box;
}

function section(className, title, count, extra) {
  const node = el('section', `home-section ${className}`);
  const head = el('header', 'home-section-head');
  const heading = el('h2', null, title);
  if (count !== null) heading.append(' ', el('span', 'home-count', String(count)));
  head.append(heading);
  if (extra) head.append(extra);
  node.append(head);
  return node;
}

// The group row at `index` opens the sidebar's entry at the same position:
// both list the core's group conversations that are not direct, in order.
const openGroupAt = (index) => () => document.querySelectorAll('#groupList > .nav-item')[index]?.click();

export function drawHome(holder, { me, spaces, groups, chooseSpace }) {
  const root = el('div', 'velmo-home');

  const intro = el('div', 'home-intro');
  const heading = el('h1');
  heading.append(withUserText`Good to see you, ${greetingName(me?.display_name)}.`);
  intro.append(
    el('div', 'home-eyebrow', 'YOUR PEOPLE. YOUR PLACE.'),
    heading,
    el('p', null, 'Pick up a conversation or make room for something new.'),
  );

  const actions = el('div', 'home-actions');
  actions.append(...ACTIONS.map(actionCard));

  const servers = section('home-servers', 'Your servers', spaces.length);
  if (spaces.length === 0) {
    servers.append(emptyBox('A space to call your own', 'Create a server for game nights, projects, or everyday conversation.', 'Create your first server', createServer));
  } else {
    const list = el('div', 'home-list');
    list.append(...spaces.map((space) => row('home-server', serverBadge(space), space.name, serverKindLine(space), () => chooseSpace(space.id))));
    servers.append(list);
  }

  const chats = groups.filter((group) => !group.is_direct);
  const groupSection = section('home-groups', 'Group chats', null, button('home-text-button', 'New chat', () => clickById('newGroup')));
  if (chats.length === 0) {
    groupSection.append(emptyBox('Keep your circle close', 'Start a private group with people who already have a Velmo account.', 'Start a group chat', () => clickById('newGroup')));
  } else {
    const list = el('div', 'home-list');
    list.append(
      ...chats.map((group, index) => {
        const badge = el('span', 'home-badge');
        badge.setAttribute('aria-hidden', 'true');
        badge.append(userText('span', null, badgeLetters(group.name)));
        return row('home-group', badge, group.name, null, openGroupAt(index));
      }),
    );
    groupSection.append(list);
  }

  const columns = el('div', 'home-columns');
  columns.append(servers, groupSection);

  const footer = el('footer', 'home-footer');
  footer.append(el('span', null, 'Made for conversations, not subscriptions.'), button('home-text-button', 'Find friends', openFriends));

  root.append(intro, actions, columns, footer);
  holder.replaceChildren(root);
}
