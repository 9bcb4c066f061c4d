// The Friends screen drawn into #messages: header, tabs, the add form and
// the rows of friends and pending requests with their actions.
import { $, el, userText } from '../free-src/dom.js';
import { avatarSpan, api, bindIdentity, button, nameBlock } from './shared.js';
import { cleanHandle, friendPaths } from './rules.js';
import { friendsState } from './friends-state.js';

const TAB_LABELS = [['all', 'All friends'], ['pending', 'Pending'], ['add', 'Add friend']];

// The add form lives as long as the screen, not as one drawing of it: a load
// that redraws the screen must leave the typed name, the answer to the last
// send and a send under way as they are.
let addForm = null;

export function forgetAddForm() {
  addForm = null;
}

function header(actions) {
  const head = el('div', 'velmo-friends-header');
  const text = el('div');
  text.append(
    el('div', 'velmo-friends-eyebrow', 'YOUR PEOPLE'),
    el('h1', null, 'Friends'),
    el('p', null, 'Stay close, start a private chat, and make new connections.'),
  );
  head.append(text, button('velmo-add-friend', '+ Add friend', () => actions.showTab('add')));
  return head;
}

function tabs(actions) {
  const bar = el('div', 'velmo-friends-tabs');
  for (const [key, label] of TAB_LABELS) {
    const tab = button('velmo-friends-tab', label, () => actions.showTab(key));
    const current = friendsState.tab === key;
    tab.classList.toggle('active', current);
    tab.setAttribute('aria-pressed', String(current));
    const count = friendsState.data.incoming.length;
    if (key === 'pending' && count > 0) tab.append(el('span', 'velmo-friends-tab-count', String(count)));
    bar.append(tab);
  }
  return bar;
}

function addCard(actions) {
  const card = el('div', 'velmo-friends-add-card');
  const form = el('form', 'velmo-add-form');
  const input = el('input', 'velmo-friend-input');
  Object.assign(input, { type: 'text', placeholder: '@username', autocomplete: 'off', required: true, maxLength: 25 });
  input.setAttribute('aria-label', 'Velmo username');
  const submit = el('button', 'velmo-friend-submit', 'Send friend request');
  submit.type = 'submit';
  form.append(input, submit);
  const feedback = el('p', 'velmo-friend-form-feedback');
  feedback.setAttribute('role', 'status');
  // The answer speaks of the name that was sent; once that changes it is stale.
  input.addEventListener('input', () => feedback.replaceChildren());
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    submit.disabled = true;
    feedback.textContent = '';
    const handle = cleanHandle(input.value);
    try {
      await api().request('/v1/friends/requests', 'POST', { handle });
      input.value = '';
      await actions.refresh(true);
      api().toast(`Friend request sent to @${handle}`);
    } catch (error) {
      feedback.replaceChildren(userText('span', null, error?.message || 'Something went wrong'));
    } finally {
      submit.disabled = false;
    }
  });
  const browse = button('velmo-friend-secondary', 'Browse Velmo members ↗', () => window.VelmoDiscovery?.open?.());
  card.append(
    el('h2', null, 'Add someone on Velmo'),
    el('p', null, 'Send a request using their exact username. They can accept before you start messaging.'),
    form,
    feedback,
    browse,
  );
  return card;
}

function row(person, controls) {
  const line = el('div', 'velmo-friend-row');
  const photo = avatarSpan('velmo-friend-photo', person.id, person.avatar_rev, person.display_name);
  bindIdentity(photo, person, 'avatar');
  const actions = el('div', 'velmo-friend-row-actions');
  actions.append(...controls);
  line.append(photo, nameBlock('velmo-friend-name', person), actions);
  return line;
}

function friendRow(person, actions) {
  return row(person, [
    button('velmo-friend-message', 'Message', () => actions.message(person)),
    button('velmo-friend-secondary', 'Remove', () => {
      if (!window.confirm(`Remove @${person.handle} from friends? Your existing messages remain accessible.`)) return;
      actions.friendAction(friendPaths.remove(person.id), 'DELETE', undefined, 'Friend removed');
    }),
  ]);
}

function incomingRow(person, actions) {
  return row(person, [
    button('velmo-friend-message', 'Accept', () => actions.friendAction(friendPaths.accept(person.request_id), 'PATCH', { action: 'accept' }, 'You are now friends')),
    button('velmo-friend-secondary', 'Decline', () => actions.friendAction(friendPaths.decline(person.request_id), 'DELETE', undefined, 'Request declined')),
  ]);
}

function outgoingRow(person, actions) {
  return row(person, [
    el('span', 'velmo-friend-pending', 'Request sent'),
    button('velmo-friend-secondary', 'Cancel', () => actions.friendAction(friendPaths.cancel(person.request_id), 'DELETE', undefined, 'Request cancelled')),
  ]);
}

function results(headings) {
  const box = el('div', 'velmo-friend-results');
  let rows = 0;
  for (const [title, people, draw] of headings) {
    box.append(el('h3', 'velmo-friends-list-heading', `${title} · ${people.length}`));
    for (const person of people) box.append(draw(person));
    rows += people.length;
  }
  return { box, rows };
}

function emptyBlock(actions) {
  const block = el('div', 'velmo-friends-empty');
  block.append(el('div', 'velmo-friends-empty-icon', '♡'));
  if (friendsState.tab === 'all') {
    block.append(
      el('strong', null, 'Your friends will show up here'),
      el('p', null, 'Add a friend to start a private conversation.'),
      button('velmo-friend-message', 'Add a friend', () => actions.showTab('add')),
    );
  } else {
    block.append(el('strong', null, 'No pending friend requests'), el('p', null, "You're all caught up."));
  }
  return block;
}

// Emptying #messages takes the focus with it; this gives it back once the
// screen is drawn again. The kept add form's field is the same element, and
// it keeps its caret or selection while detached. A field that each drawing
// builds anew (the All friends filter) is found again by its tag and classes
// and gets the caret or selection the old one had. Other controls are not
// sought: a row's button may now stand for another person.
function focusKeeper(messages) {
  const target = document.activeElement;
  if (!target || !messages.contains(target)) return () => {};
  const rebuilt = target.matches('input, textarea') ? fieldPlace(target) : null;
  return () => {
    if (target.isConnected) {
      target.focus({ preventScroll: true });
      return;
    }
    const twin = rebuilt && messages.querySelector(rebuilt.selector);
    if (!twin) return;
    twin.focus({ preventScroll: true });
    if (rebuilt.start !== null) twin.setSelectionRange(rebuilt.start, rebuilt.end, rebuilt.direction);
  };
}

function fieldPlace(field) {
  const classes = [...field.classList].map((name) => `.${CSS.escape(name)}`).join('');
  return {
    selector: `${field.localName}${classes}`,
    start: field.selectionStart,
    end: field.selectionEnd,
    direction: field.selectionDirection,
  };
}

export function drawFriendsScreen(actions) {
  const messages = $('#messages');
  if (!friendsState.screen || api().getState().room || !messages) return;
  const restoreFocus = focusKeeper(messages);
  messages.replaceChildren();
  messages.classList.add('velmo-friends-screen');
  const page = el('div', 'velmo-friends-page');
  page.append(header(actions), tabs(actions));
  const { data, tab } = friendsState;
  if (tab === 'add') {
    addForm ??= addCard(actions);
    page.append(addForm);
  } else {
    const lists = tab === 'all'
      ? [['All friends', data.friends, (p) => friendRow(p, actions)]]
      : [['Incoming', data.incoming, (p) => incomingRow(p, actions)], ['Sent', data.outgoing, (p) => outgoingRow(p, actions)]];
    const { box, rows } = results(lists);
    page.append(box);
    if (rows === 0) page.append(emptyBlock(actions));
  }
  messages.append(page);
  window.VelmoFriendsExperience?.onFriendsRendered?.();
  restoreFocus();
}
