// The details drawer: what is open, shortcuts, the files and bookmarks among
// the loaded messages. A column of the grid on wide windows, a drawer over
// the content on narrow ones. It keeps no data: each draw reads the core
// state and the bookmark key afresh.
import { el, userText, withUserText } from '../free-src/dom.js';
import { onUnclaimedEscape } from '../free-src/escape.js';
import {
  aboutFor,
  BOOKMARKS_KEY,
  cutLabel,
  headerFor,
  keyFor,
  quickActions,
  recentFiles,
  savedMessages,
  selectionKind,
  TOGGLE_LABELS,
} from './details-rules.js';

const NARROW_MAX_PX = 1099;
const HIGHLIGHT_MS = 1400;
const NOT_LOADED = 'That message is not in the recent messages loaded here.';

const api = () => window.VelmoConnected;

// The bookmarks are the chat tools' list; they read it the one way it is
// read. Without them nothing can be bookmarked, so nothing is listed.
const bookmarkIds = (text) => window.VelmoFeatures?.readIdList?.(text) ?? [];

function readBookmarks() {
  try {
    return window.localStorage.getItem(BOOKMARKS_KEY) ?? '';
  } catch {
    return '';
  }
}

function button(className, text, action) {
  const node = el('button', className, text);
  node.type = 'button';
  if (action) node.addEventListener('click', action);
  return node;
}

let dayFormat = null;
const shortDay = (seconds) => {
  dayFormat ??= new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' });
  return dayFormat.format(new Date(Number(seconds) * 1000));
};

export function createDrawer(aside, toggle) {
  let opened = false;
  let signature = '';
  let highlight = { row: null, timer: 0 };

  const backdrop = button('cd-backdrop', 'Close details', () => setOpen(false));
  backdrop.setAttribute('aria-label', 'Close conversation details');
  document.getElementById('appView')?.append(backdrop);

  const currentState = () => api()?.getState() ?? { space: null, room: null, feed: [] };

  function section(title, note) {
    const node = el('section', 'cd-section');
    const head = el('header', 'cd-section-head');
    head.append(el('h3', null, title));
    if (note) head.append(el('small', null, note));
    node.append(head);
    return node;
  }

  function closeThen(action) {
    return () => {
      setOpen(false);
      action();
    };
  }

  const ACTIONS = {
    members: ['View members', () => window.VelmoServerMembers?.open?.()],
    invite: ['Invite a member', () => api().inviteDialog()],
    settings: ['Server settings', () => window.VelmoServers.settings(currentState().space)],
    profile: ['View profile', () => api().showMemberProfile(currentState().room.other_handle)],
    group: ['Group settings', () => document.getElementById('editGroupBtn')?.click()],
    notifications: ['Notification settings', () => window.VelmoSettings.open('notifications')],
  };

  function jumpTo(id) {
    const row = document.getElementById(`msg-${id}`);
    if (!row) {
      api()?.toast(NOT_LOADED);
      return;
    }
    // The chat tools know the feed's layout and the motion setting; without
    // them the row is simply brought into view.
    const centre = window.VelmoFeatures?.centreRow;
    if (typeof centre === 'function') centre(row, 'smooth');
    else row.scrollIntoView({ block: 'center' });
    if (highlight.row) highlight.row.classList.remove('velmo-highlight');
    clearTimeout(highlight.timer);
    row.classList.add('velmo-highlight');
    highlight = { row, timer: setTimeout(() => row.classList.remove('velmo-highlight'), HIGHLIGHT_MS) };
  }

  function jumpRow(message, icon, label) {
    const full = String(label);
    const row = button('cd-message', null, closeThen(() => jumpTo(message.id)));
    row.setAttribute('aria-label', `Jump to ${full}`);
    const sign = el('span', 'cd-message-icon', icon);
    sign.setAttribute('aria-hidden', 'true');
    const copy = el('span', 'cd-message-copy');
    const line = el('small');
    line.append(userText('span', null, message.display_name || 'Member'));
    if (message.created_at) line.append(` · ${shortDay(message.created_at)}`);
    copy.append(userText('strong', null, cutLabel(full)), line);
    const arrow = el('span', 'cd-message-arrow', '›');
    arrow.setAttribute('aria-hidden', 'true');
    row.append(sign, copy, arrow);
    return row;
  }

  function listSection(title, note, messages, empty, rowOf) {
    const node = section(title, note);
    if (messages.length === 0) node.append(el('p', 'cd-empty', empty));
    else node.append(...messages.map(rowOf));
    return node;
  }

  function draw() {
    const state = currentState();
    const kind = selectionKind(state);
    const bookmarks = readBookmarks();
    signature = keyFor(state, bookmarks);

    const { title, subtitle } = headerFor(kind, state.space);
    const header = el('header', 'cd-header');
    const heading = el('div', 'cd-heading');
    heading.append(el('h2', null, title), userText('p', null, subtitle));
    const close = button('cd-close', '×', () => setOpen(false));
    close.id = 'detailsClose';
    close.setAttribute('aria-label', 'Close details');
    header.append(heading, close);

    const scroll = el('div', 'cd-scroll');
    const about = aboutFor(kind, state);
    const aboutSection = section('About');
    const name = el('strong', 'cd-name');
    name.append(about.channel ? withUserText`# ${about.name}` : userText('span', null, about.name ?? ''));
    aboutSection.append(name, userText('p', 'cd-description', about.description));
    const pills = el('div', 'cd-pills');
    pills.append(...about.pills.map((pill) => el('span', 'cd-pill', pill)));
    aboutSection.append(pills);
    scroll.append(aboutSection);

    const actions = quickActions(kind, state);
    if (actions.length > 0) {
      const quick = section('Quick actions');
      quick.append(...actions.map((name) => button('cd-action', ACTIONS[name][0], closeThen(ACTIONS[name][1]))));
      scroll.append(quick);
    }

    if (state.room) {
      scroll.append(
        listSection('Recent shared files', 'Loaded messages only', recentFiles(state.feed),
          'No files in the recent messages loaded for this conversation.',
          (message) => jumpRow(message, '▤', message.attachment.filename || 'Shared file')),
        listSection('Saved messages', 'On this device · loaded messages', savedMessages(state.feed, bookmarkIds(bookmarks)),
          'No bookmarked messages found in the loaded conversation.',
          (message) => jumpRow(message, '☆', message.body || 'Saved message')),
      );
    } else {
      const start = section('Get started');
      start.append(el('p', 'cd-empty', 'Choose a text channel to see its topic, recent files and saved messages.'));
      scroll.append(start);
    }
    aside.replaceChildren(header, scroll);
    return close;
  }

  function setOpen(wanted) {
    opened = Boolean(wanted) && selectionKind(currentState()) !== null;
    if (opened) {
      const members = window.VelmoServerMembers;
      if (typeof members?.suspend === 'function') members.suspend();
      else members?.close?.();
    }
    document.getElementById('appView')?.classList.toggle('context-details-open', opened);
    aside.classList.toggle('drawer-open', opened);
    aside.setAttribute('aria-hidden', String(!opened));
    toggle.setAttribute('aria-expanded', String(opened));
    toggle.classList.toggle('cd-selected', opened);
    if (opened) {
      const close = draw();
      if (window.innerWidth <= NARROW_MAX_PX) close.focus({ preventScroll: true });
    } else {
      signature = '';
    }
  }

  // The label goes into the first text node, so an icon before it stays.
  function labelToggle(text) {
    const node = [...toggle.childNodes].find((child) => child.nodeType === Node.TEXT_NODE);
    if (!node) toggle.append(text);
    else if (node.textContent !== text) node.textContent = text;
    if (toggle.getAttribute('aria-label') !== text) toggle.setAttribute('aria-label', text);
  }

  function sync() {
    const state = currentState();
    const kind = selectionKind(state);
    toggle.classList.toggle('hidden', kind === null);
    labelToggle(TOGGLE_LABELS[kind ?? 'server']);
    if (kind === null) {
      if (opened) setOpen(false);
      return;
    }
    if (opened && signature !== keyFor(state, readBookmarks())) draw();
  }

  onUnclaimedEscape(() => {
    if (opened) setOpen(false);
  });
  aside.setAttribute('aria-hidden', 'true');

  return {
    open: () => setOpen(true),
    close: () => setOpen(false),
    toggle: (open) => setOpen(open),
    sync,
    getState: () => ({ open: opened, signature }),
  };
}
