// Find people: browse members who share a server with the user or search
// everyone by name or username in the shared modal, with a profile preview
// and the friend action that fits. Publishes window.VelmoDiscovery.
import { $, el, userText } from '../free-src/dom.js';
import { api, bindIdentity, button, messageOf, openDirectWith, pictureImage, signedIn, withPicture } from './shared.js';
import { discoveryQuery, friendPaths, relationText, sharedChip, twoLetters } from './rules.js';

const SEARCH_DELAY_MS = 320;

// Fixed layout: everything from the backend is filled in as text afterwards.
const LAYOUT = `
<p class="md-intro">Discover people, explore their profiles, and connect without leaving Velmo.</p>
<div class="md-search-area">
  <label for="mdQuery">Find a member</label>
  <div class="md-search-box">
    <span aria-hidden="true">⌕</span>
    <input id="mdQuery" type="search" aria-label="Search members by name or username" placeholder="Search names or @usernames" autocomplete="off" spellcheck="false" maxlength="32">
    <span class="md-search-shortcut">Enter</span>
  </div>
  <p class="md-tip">Search at least 2 characters, or browse people from your servers below.</p>
</div>
<div class="md-tabs">
  <button id="mdAll" type="button" aria-pressed="true">All results</button>
  <button id="mdShared" type="button" aria-pressed="false">Shared servers</button>
</div>
<div class="md-body">
  <section class="md-list-column" aria-label="Player search results">
    <div class="md-list-head"><h3 id="mdResultTitle"></h3><span id="mdCount" aria-live="polite"></span></div>
    <div id="mdResults" class="md-results" aria-live="polite"></div>
  </section>
  <section id="mdPreview" class="md-preview" aria-label="Selected member profile"></section>
</div>
<div class="md-footer">
  <span>Only signed-in Velmo members appear here.</span>
  <button id="mdPrivacy" type="button">Discovery preferences ↗</button>
</div>`;

const state = {
  active: false,
  serial: 0,
  timer: null,
  term: '',
  scope: 'all',
  people: [],
  selected: null,
  loading: false,
  problem: '',
};

const valid = () => state.active && Boolean($('#mdResults')) && signedIn();

function clearTimer() {
  clearTimeout(state.timer);
  state.timer = null;
}

const shownPeople = () => (state.scope === 'shared' ? state.people.filter((person) => person.shared_servers > 0) : state.people);

async function fetchResults(force = false) {
  if (!valid()) return;
  const query = discoveryQuery(state.term);
  if (query.length === 1) {
    Object.assign(state, { people: [], problem: '', selected: null, loading: false });
    render();
    return;
  }
  const serial = (state.serial += 1);
  state.loading = true;
  state.problem = '';
  if (!force) state.selected = null;
  render();
  const current = () => serial === state.serial && valid();
  try {
    const answer = await api().request(`/v1/people/discover${query ? `?q=${encodeURIComponent(query)}` : ''}`);
    if (current()) {
      state.people = Array.isArray(answer.people) ? answer.people : [];
      state.problem = '';
    }
  } catch (error) {
    if (current()) {
      state.people = [];
      state.problem = messageOf(error, 'Try again in a moment.');
    }
  }
  if (serial === state.serial) {
    state.loading = false;
    render();
  }
}

function emptyState(icon, title, line) {
  const box = el('div', 'md-empty');
  if (icon) box.append(el('div', 'md-empty-icon', icon));
  box.append(el('strong', null, title), el('p', null, line));
  return box;
}

// Puts a person's picture into `node` while it still shows that person.
function personPicture(node, person, variant, apply) {
  const rev = variant === 'avatar' ? person.avatar_rev : person.banner_rev;
  if (!rev) return;
  node.dataset.person = person.id;
  withPicture(friendPaths.picture(person.id, variant), () => node.isConnected && node.dataset.person === person.id, apply);
}

function avatar(className, person) {
  const node = el('span', className, twoLetters(person.display_name));
  bindIdentity(node, person, 'avatar');
  personPicture(node, person, 'avatar', (address) => node.replaceChildren(pictureImage(address)));
  return node;
}

function boldName(person) {
  const name = userText('strong', null, person.display_name ?? '');
  bindIdentity(name, person.id, 'name');
  return name;
}

function personRow(person) {
  const row = button('md-person', null, () => {
    state.selected = person.id;
    render();
  });
  const chosen = state.selected === person.id;
  row.classList.toggle('selected', chosen);
  row.setAttribute('aria-pressed', String(chosen));
  row.setAttribute('aria-label', `View ${person.display_name ?? ''} (@${person.handle ?? ''})`);
  const text = el('span', 'md-person-text');
  text.append(boldName(person), userText('small', null, `@${person.handle ?? ''}`), el('span', 'md-person-subtitle', relationText(person)));
  row.append(avatar('md-avatar', person), text, el('span', 'md-person-arrow', '›'));
  return row;
}

function listContent(shown, query) {
  if (state.loading && state.people.length === 0) return [emptyState(null, 'Searching…', 'Looking for matching Velmo members.')];
  if (state.problem) {
    const box = emptyState(null, 'Search unavailable', '');
    box.querySelector('p').replaceChildren(userText('span', null, state.problem));
    box.append(button('md-button md-primary', 'Retry', () => fetchResults(true)));
    return [box];
  }
  if (shown.length === 0) {
    if (state.term && query.length < 2) return [emptyState('⌕', 'Keep typing', 'Enter at least 2 characters to search Velmo members.')];
    if (state.term) return [emptyState('⌕', 'No matching members', 'Try another name or exact username.')];
    return [emptyState('♧', 'No shared-server members yet', 'Search for a username, join a server, or invite people you know.')];
  }
  if (!shown.some((person) => person.id === state.selected)) state.selected = shown[0].id;
  return shown.map(personRow);
}

async function relationAction(trigger, person, path, method, body, success) {
  trigger.disabled = true;
  try {
    await api().request(path, method, body);
  } catch (error) {
    api().toast(messageOf(error, 'Action failed'));
    trigger.disabled = false;
    return;
  }
  api().toast(success);
  await window.VelmoFriends?.refresh?.(true);
  await fetchResults(true);
}

const openDm = (person) => openDirectWith(person.handle, { missing: 'Unable to open the direct message', fallback: 'Could not start a message', leave: close });

function relationButton(person) {
  const primary = 'md-button md-primary';
  if (person.relationship === 'friend') return button(primary, 'Message', () => openDm(person));
  if (person.relationship === 'incoming') {
    const node = button(primary, 'Accept request', () => relationAction(node, person, friendPaths.accept(person.request_id), 'PATCH', { action: 'accept' }, 'Friend request accepted'));
    return node;
  }
  if (person.relationship === 'outgoing') {
    const node = button(primary, 'Cancel request', () => relationAction(node, person, friendPaths.cancel(person.request_id), 'DELETE', undefined, 'Friend request cancelled'));
    return node;
  }
  const node = button(primary, '+ Add friend', () => relationAction(node, person, '/v1/friends/requests', 'POST', { handle: person.handle }, 'Friend request sent'));
  return node;
}

async function copyUsername(handle) {
  const text = `@${handle}`;
  try {
    if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
    api().toast('Username copied');
  } catch {
    api().toast(text);
  }
}

function renderPreview(shown) {
  const preview = $('#mdPreview');
  if (!preview) return;
  const person = shown.find((entry) => entry.id === state.selected) || shown[0];
  if (!person) {
    const empty = el('div', 'md-preview-empty');
    empty.append(el('div', 'md-preview-graphic', '◎'));
    if (state.loading) empty.append(el('strong', null, 'Searching members…'), el('p', null, 'Looking for matching people.'));
    else empty.append(el('strong', null, 'Select a member'), el('p', null, 'Choose someone to see their profile and available actions.'));
    preview.replaceChildren(empty);
    return;
  }
  state.selected = person.id;
  const banner = el('div', 'md-banner');
  bindIdentity(banner, person, 'banner');
  personPicture(banner, person, 'banner', (address) => {
    banner.replaceChildren(pictureImage(address));
  });
  const who = el('div', 'md-preview-identity');
  who.append(boldName(person), userText('small', null, `@${person.handle ?? ''}`));
  const chips = el('div', 'md-chips');
  const shared = sharedChip(person.shared_servers);
  if (shared) chips.append(el('span', 'md-chip', shared));
  chips.append(el('span', 'md-chip md-relation', relationText(person)));
  const actions = el('div', 'md-preview-actions');
  actions.append(relationButton(person), button('md-button md-secondary', 'View full profile', () => {
    close();
    api().showMemberProfile(person.handle);
  }));
  preview.replaceChildren(
    banner,
    avatar('md-preview-avatar', person),
    who,
    userText('p', 'md-bio', person.about || "This member hasn't added a bio yet."),
    chips,
    actions,
    button('md-button md-quiet', 'Copy username', () => copyUsername(person.handle ?? '')),
  );
}

function render() {
  if (!valid()) return;
  $('#mdAll')?.setAttribute('aria-pressed', String(state.scope === 'all'));
  $('#mdShared')?.setAttribute('aria-pressed', String(state.scope === 'shared'));
  const shown = shownPeople();
  const query = discoveryQuery(state.term);
  $('#mdResultTitle').textContent = state.term ? 'Search results' : 'People from your servers';
  $('#mdCount').textContent = state.loading ? 'Searching…' : `${shown.length} found`;
  $('#mdResults').replaceChildren(...listContent(shown, query));
  renderPreview(shown);
}

function close() {
  state.active = false;
  state.serial += 1;
  clearTimer();
  $('#liveModal')?.classList.remove('velmo-discovery-modal');
}

function open() {
  if (!signedIn()) return;
  state.active = true;
  state.serial += 1;
  Object.assign(state, { scope: 'all', people: [], selected: null, problem: '', loading: false });
  api().showModal('Find people', LAYOUT, () => {
    $('#liveModal').classList.add('velmo-discovery-modal');
    const field = $('#mdQuery');
    field.value = state.term;
    field.addEventListener('input', () => {
      state.term = field.value;
      state.serial += 1;
      clearTimer();
      state.timer = setTimeout(() => fetchResults(), SEARCH_DELAY_MS);
    });
    field.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      clearTimer();
      fetchResults();
    });
    for (const [id, scope] of [['#mdAll', 'all'], ['#mdShared', 'shared']]) {
      $(id).addEventListener('click', () => {
        state.scope = scope;
        render();
      });
    }
    $('#mdPrivacy').addEventListener('click', () => {
      close();
      api().closeModal();
      window.VelmoSettings.open('privacy');
    });
    field.focus();
    fetchResults();
  });
}

// Escape and the close button end the search; the core closes the modal itself.
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && state.active) close();
});
document.addEventListener('click', (event) => {
  if (state.active && event.target instanceof Element && event.target.closest('#modalClose')) close();
});

window.VelmoDiscovery = {
  open,
  close,
  getState: () => ({ active: state.active, term: state.term, scope: state.scope, people: [...state.people], selected: state.selected, loading: state.loading }),
};
