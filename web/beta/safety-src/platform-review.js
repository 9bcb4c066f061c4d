// The operators' review inbox: open member reports, support requests and
// deletion requests, with the status changes an operator may make. The
// backend enforces the operator role; this script only hides the entry from
// everyone else. Publishes window.VelmoPlatformReview.
import { el, userText } from '../free-src/dom.js';
import { itemTitle, metaLine } from './rules.js';
import { pathId } from '../free-src/request.js';

const QUEUES = [
  {
    key: 'reports',
    label: 'User reports',
    actions: [
      { text: 'Start review', status: 'reviewing' },
      { text: 'Close report', status: 'closed', ask: true },
    ],
  },
  {
    key: 'support',
    label: 'Support',
    actions: [
      { text: 'Start review', status: 'reviewing' },
      { text: 'Resolve request', status: 'resolved', ask: true },
    ],
  },
  { key: 'deletions', label: 'Deletion requests', actions: [{ text: 'Mark processing', status: 'processing' }] },
];
const NOTE_MAX = 1000;

const api = () => window.VelmoConnected;

// The inbox inside `parent`, starting on the reports queue.
function render(parent) {
  let queue = QUEUES[0];
  const shell = el('section', 'pr-shell');
  const feedback = userText('p', 'pr-feedback');
  feedback.id = 'prFeedback';
  feedback.setAttribute('role', 'status');
  const counts = el('div', 'pr-counts');
  const tabs = el('div', 'pr-tabs');
  tabs.setAttribute('role', 'tablist');
  const list = el('div', 'pr-list');
  const say = (text) => {
    feedback.textContent = String(text ?? '');
  };

  for (const q of QUEUES) {
    const tab = el('button', 'button', q.label);
    tab.type = 'button';
    tab.dataset.queue = q.key;
    tab.setAttribute('role', 'tab');
    tab.addEventListener('click', () => {
      queue = q;
      refresh();
    });
    tabs.append(tab);
  }

  function actionButton(item, note, { text, status, ask }) {
    const node = el('button', status === 'processing' || status === 'reviewing' ? 'button' : 'button primary', text);
    node.type = 'button';
    node.addEventListener('click', async () => {
      if (ask && !window.confirm('Close this item? The action is audited.')) return;
      node.disabled = true;
      try {
        await api().request(`/v1/platform/review/${pathId(queue.key)}/${pathId(item.id)}`, 'PATCH', { status, note: note.value });
        say(status === 'processing' ? 'Request moved to processing. This has NOT deleted the account.' : 'Review status saved and audited.');
        await refresh();
      } catch (error) {
        say(error?.message || 'Request failed');
      } finally {
        if (node.isConnected) node.disabled = false;
      }
    });
    return node;
  }

  function card(item) {
    const node = el('article', 'pr-item');
    node.append(userText('h4', null, itemTitle(item)), userText('p', 'pr-meta', metaLine(item)));
    // A text node keeps the detail's line breaks (the stylesheet's
    // pre-wrap) and never reads it as markup.
    if (item.detail) node.append(userText('p', 'pr-detail', item.detail));
    if (queue.key === 'deletions') node.append(el('p', 'pr-warning', 'Deletion is not performed from this inbox. A verified data-removal procedure is required.'));
    const note = el('textarea', 'pr-note');
    note.maxLength = NOTE_MAX;
    note.placeholder = 'Optional internal review note (up to 1000 characters)';
    note.setAttribute('aria-label', 'Review note');
    const actions = el('div', 'pr-actions');
    actions.append(...queue.actions.map((a) => actionButton(item, note, a)));
    node.append(note, actions);
    return node;
  }

  async function refresh() {
    list.replaceChildren(el('p', 'pr-loading', 'Loading…'));
    for (const tab of tabs.children) {
      const selected = tab.dataset.queue === queue.key;
      tab.classList.toggle('is-selected', selected);
      tab.setAttribute('aria-selected', String(selected));
    }
    const shown = queue;
    try {
      const summary = await api().request('/v1/platform/review/summary');
      counts.replaceChildren(...QUEUES.map((q) => userText('span', 'pr-count', `${q.label}: ${summary[q.key] ?? 0}`)));
      const { items = [] } = await api().request(`/v1/platform/review/${pathId(shown.key)}?status=open`);
      if (shown !== queue) return;
      list.replaceChildren(...(items.length ? items.map(card) : [el('p', 'pr-empty', 'No open items in this queue.')]));
    } catch (error) {
      say(error?.message || 'Request failed');
    }
  }

  shell.append(
    el('h3', null, 'Platform review inbox'),
    el('p', 'cs-help', 'Restricted to designated Velmo operators. Reports and support tickets are private; do not share or export their details.'),
    feedback,
    counts,
    tabs,
    list,
  );
  parent.append(shell);
  return refresh();
}

// The operator's entry to the inbox; nothing at all for anyone else.
async function expose(parent) {
  try {
    await api().request('/v1/platform/review/status');
  } catch {
    return;
  }
  const panel = el('section', 'cs-panel pr-entry');
  let inbox = null;
  const open = el('button', 'button primary', 'Open moderation & support inbox');
  open.type = 'button';
  open.addEventListener('click', () => {
    if (inbox?.isConnected) {
      inbox.remove();
      inbox = null;
      return;
    }
    render(panel);
    inbox = panel.querySelector('.pr-shell');
  });
  panel.append(el('h3', null, 'Platform operations'), el('p', 'cs-help', "This account is authorized for Velmo's restricted review inbox."), open);
  parent.append(panel);
}

window.VelmoPlatformReview = { expose, render };
