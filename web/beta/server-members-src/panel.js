// The member panel: a searchable column of the open server's members beside
// the conversation. Loads are numbered; an answer for an older load, another
// server or a closed panel is dropped.
import { el, userText, withUserText } from '../free-src/dom.js';
import { onUnclaimedEscape } from '../free-src/escape.js';
import { createMemberPictures } from './member-pictures.js';
import { avatarLetters, countLabel, matchesSearch, memberGroups, PREFERENCE_KEY, readPreference, roleBadge, wantedOpen } from './panel-rules.js';
import { pathId } from '../free-src/request.js';

const RELOAD_AFTER_MS = 30000;
const FRESH_MS = 25000;
const NARROW_MAX_PX = 1099;
const FAILED = 'Unable to load members. Use Refresh to try again.';
const SVG = 'http://www.w3.org/2000/svg';

const api = () => window.VelmoConnected;
// A session that ended keeps its selection until the next sign-in; the panel
// follows only a signed-in user's, so it stops asking with a dead session.
function selectedServer() {
  const state = api()?.getState();
  return state?.me ? state.space ?? null : null;
}
const bindIdentity = (node, person, role) => window.VelmoIdentity?.bind?.(node, person, role);

function peopleIcon() {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [name, value] of [['viewBox', '0 0 24 24'], ['width', '17'], ['height', '17'], ['fill', 'none'], ['stroke', 'currentColor'],
    ['stroke-width', '1.6'], ['stroke-linecap', 'round'], ['stroke-linejoin', 'round'], ['aria-hidden', 'true']]) svg.setAttribute(name, value);
  for (const d of ['M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z', 'M2.5 20a6.5 6.5 0 0 1 13 0', 'M16 4.5a3.5 3.5 0 0 1 0 6.5', 'M18 14.5a6.5 6.5 0 0 1 3.5 5.5']) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}

function iconButton(text, label, title) {
  const node = el('button', 'icon-btn', text);
  node.type = 'button';
  node.setAttribute('aria-label', label);
  node.title = title;
  return node;
}

export function createPanel() {
  const state = { open: false, serverId: null, members: [], total: 0, truncated: false, lastLoaded: 0, fetchSeq: 0, busy: false, problem: '', loaded: false };
  let preference = readPreference(window.localStorage);
  const pictures = createMemberPictures(
    (member) => api().getMediaBlob(`/v1/media/user/${pathId(member.id)}/avatar`),
    (address) => URL.revokeObjectURL(address),
  );

  const appView = document.getElementById('appView');
  const panel = el('aside', 'velmo-server-members-panel');
  panel.id = 'serverMembersPanel';
  panel.setAttribute('aria-label', 'Server members');
  const count = el('span', 'smp-count');
  const refreshButton = iconButton('↻', 'Refresh server members', 'Refresh server members');
  const closeButton = iconButton('×', 'Hide member list', 'Hide server members');
  const header = el('header', 'smp-header');
  const title = el('strong', null, 'Server members');
  header.append(title, count, refreshButton, closeButton);
  const search = el('input', 'live-input smp-search velmo-user-text');
  search.id = 'serverMembersSearch';
  search.type = 'search';
  search.placeholder = 'Find a member';
  search.maxLength = 64;
  search.autocomplete = 'off';
  search.setAttribute('aria-label', 'Search server members');
  const results = el('div', 'smp-results');
  results.id = 'serverMembersResults';
  results.setAttribute('aria-live', 'polite');
  panel.append(header, search, results, el('p', 'smp-footer', 'Members of this server only'));
  const backdrop = el('button', 'smp-mobile-backdrop');
  backdrop.type = 'button';
  backdrop.setAttribute('aria-label', 'Close member list');
  appView?.append(panel, backdrop);

  const toggle = el('button', 'button smp-top-toggle');
  toggle.type = 'button';
  toggle.id = 'serverMembersToggle';
  toggle.setAttribute('aria-controls', 'serverMembersPanel');
  toggle.append(peopleIcon(), el('span', 'smp-toggle-text', 'Members'));
  toggle.hidden = true;
  const actions = document.querySelector('.top-actions');
  const details = document.getElementById('detailsToggle');
  if (details && details.parentElement === actions) actions.insertBefore(toggle, details);
  else actions?.append(toggle);

  function memberEntry(member) {
    const button = el('button', 'smp-person');
    button.type = 'button';
    button.setAttribute('aria-label', `View profile of ${member.display_name}, @${member.handle}`);
    const avatar = userText('span', 'smp-avatar', avatarLetters(member.display_name));
    avatar.dataset.memberId = member.id;
    bindIdentity(avatar, member, 'avatar');
    const name = userText('span', 'smp-person-name', member.display_name);
    bindIdentity(name, member, 'name');
    const copy = el('span', 'smp-person-copy');
    const handle = el('span', 'smp-person-handle');
    handle.append(withUserText`@${member.handle}`);
    copy.append(name, handle);
    button.append(avatar, copy);
    const badge = roleBadge(member);
    if (badge) button.append(userText('span', badge.owner ? 'smp-badge smp-badge-owner' : 'smp-badge', badge.text));
    button.addEventListener('click', () => api().showMemberProfile(member.handle));
    if (member.avatar_rev) showPicture(avatar, member);
    return button;
  }

  // The picture replaces the initials only if the tile still shows that member.
  async function showPicture(avatar, member) {
    const address = await pictures.addressOf(member);
    if (!address || !avatar.isConnected || avatar.dataset.memberId !== member.id || avatar.querySelector('img')) return;
    const image = el('img');
    image.alt = '';
    image.src = address;
    avatar.replaceChildren(image);
  }

  function paint() {
    if (!state.open || !selectedServer()) return;
    count.textContent = countLabel(state.total, state.truncated);
    if (state.problem) {
      results.replaceChildren(el('p', 'smp-note', state.problem));
      return;
    }
    if (state.busy && !state.loaded) {
      results.replaceChildren(el('p', 'smp-note', 'Loading server members…'));
      return;
    }
    const shown = state.members.filter((member) => matchesSearch(member, search.value));
    if (shown.length === 0) {
      results.replaceChildren(el('p', 'smp-note', state.members.length ? 'No members match this search.' : 'No members to display.'));
      return;
    }
    results.replaceChildren(...memberGroups(shown).map((group) => {
      const block = el('section', 'smp-group');
      block.append(el('h3', 'smp-group-label', `${group.label} — ${group.members.length}`), ...group.members.map(memberEntry));
      return block;
    }));
  }

  async function load(forced) {
    const server = selectedServer();
    if (!server || !state.open) return;
    if (!forced && state.lastLoaded && Date.now() - state.lastLoaded < FRESH_MS) {
      paint();
      return;
    }
    state.fetchSeq += 1;
    const seq = state.fetchSeq;
    state.busy = true;
    state.problem = '';
    paint();
    const current = () => seq === state.fetchSeq && state.open && state.serverId === server.id;
    try {
      const answer = await api().request(`/v1/spaces/${pathId(server.id)}/members`);
      if (!current()) return;
      state.members = Array.isArray(answer?.members) ? answer.members : [];
      pictures.keepOnly(state.members);
      const total = Number(answer?.count);
      state.total = Number.isFinite(total) ? total : state.members.length;
      state.truncated = answer?.truncated === true;
      state.lastLoaded = Date.now();
      state.loaded = true;
    } catch (error) {
      if (!current()) return;
      state.problem = FAILED;
      api().toast(error?.message || 'Could not load server members');
    }
    if (seq === state.fetchSeq) {
      state.busy = false;
      paint();
    }
  }

  function showOpen(open) {
    appView?.classList.toggle('server-members-open', open);
    panel.hidden = !open;
    panel.setAttribute('aria-hidden', String(!open));
    backdrop.hidden = !open;
    toggle.setAttribute('aria-expanded', String(open));
    toggle.setAttribute('aria-label', open ? 'Hide server members' : 'Show server members');
    toggle.classList.toggle('is-active', open);
  }

  function setOpen(wanted, save) {
    const open = Boolean(wanted) && Boolean(selectedServer());
    if (save) {
      preference = open;
      try {
        window.localStorage.setItem(PREFERENCE_KEY, open ? 'true' : 'false');
      } catch {
        // A full or blocked storage keeps the choice for this page only.
      }
    }
    const wasOpen = state.open;
    state.open = open;
    showOpen(open);
    if (!open) pictures.releaseAll();
    if (!open || wasOpen) return;
    window.VelmoContextDetails?.close?.();
    if (!state.lastLoaded || Date.now() - state.lastLoaded > RELOAD_AFTER_MS) load(false);
    else paint();
    if (window.innerWidth <= NARROW_MAX_PX) search.focus({ preventScroll: true });
  }

  function forgetList() {
    pictures.releaseAll();
    state.fetchSeq += 1;
    state.members = [];
    state.total = 0;
    state.truncated = false;
    state.lastLoaded = 0;
    state.problem = '';
    state.loaded = false;
    state.busy = false;
  }

  function sync() {
    const server = selectedServer();
    toggle.hidden = !server;
    if (!server) {
      forgetList();
      state.serverId = null;
      setOpen(false, false);
      return;
    }
    if (server.id !== state.serverId) {
      forgetList();
      state.serverId = server.id;
      search.value = '';
      count.textContent = '';
      results.replaceChildren();
    }
    if (window.VelmoContextDetails?.getState?.()?.open) {
      if (state.open) setOpen(false, false);
      return;
    }
    const wanted = wantedOpen(preference, window.innerWidth);
    if (wanted !== state.open) setOpen(wanted, false);
    // A sync while the first load is still out must not start another.
    else if (state.open && !state.busy && Date.now() - state.lastLoaded > RELOAD_AFTER_MS) load(false);
  }

  showOpen(false);
  toggle.addEventListener('click', () => setOpen(!state.open, true));
  closeButton.addEventListener('click', () => setOpen(false, true));
  backdrop.addEventListener('click', () => setOpen(false, true));
  refreshButton.addEventListener('click', () => load(true));
  search.addEventListener('input', paint);
  onUnclaimedEscape((event) => {
    // The key's target, not the focus: another Escape handler may move focus first.
    if (!state.open || event.target === search) return;
    setOpen(false, true);
    toggle.focus();
  });
  document.addEventListener('velmo:session', (event) => {
    if (event.detail?.signedIn === false) sync();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && state.open) load(true);
  });
  setInterval(() => {
    if (state.open && document.visibilityState !== 'hidden' && selectedServer()) load(false);
  }, RELOAD_AFTER_MS);

  return {
    sync,
    open: () => setOpen(true, true),
    close: () => setOpen(false, true),
    suspend: () => setOpen(false, false),
    refresh: () => load(true),
    getState: () => ({ open: state.open, serverId: state.serverId, members: state.members, total: state.total }),
  };
}
