// Safety and support in the settings dialog: blocking and reporting members,
// support requests, the account data snapshot and the deletion request. The
// export and both deletion actions confirm the user's identity first; this
// script deletes nothing itself. Publishes window.VelmoCustomerSafety.
import { el, userText, withUserText } from '../free-src/dom.js';
import { deletionConfirmed, deletionText, exportFileName } from './rules.js';
import { pathId } from '../free-src/request.js';

const REPORT_CATEGORIES = [
  ['harassment', 'Harassment'],
  ['spam', 'Spam'],
  ['impersonation', 'Impersonation'],
  ['threats', 'Threats'],
  ['hateful_conduct', 'Hateful conduct'],
  ['unsafe_content', 'Unsafe content'],
  ['other', 'Other'],
];
const SUPPORT_TOPICS = [
  ['bug', 'Bug'],
  ['account', 'Account access'],
  ['privacy', 'Privacy'],
  ['accessibility', 'Accessibility'],
  ['other', 'Other'],
];
const LIST_ROWS = 10;
const REVOKE_MS = 1000;

const api = () => window.VelmoConnected;

const failureText = (error) => error?.message || 'Request failed';

function field(label, control) {
  const node = el('label', 'cs-field');
  node.append(el('span', null, label), control);
  return node;
}

function input(placeholder, maxLength) {
  const node = el('input');
  node.type = 'text';
  node.placeholder = placeholder;
  node.maxLength = maxLength;
  node.autocomplete = 'off';
  return node;
}

function textArea(placeholder) {
  const node = el('textarea');
  node.placeholder = placeholder;
  node.maxLength = 2000;
  node.rows = 4;
  return node;
}

function select(choices) {
  const node = el('select');
  for (const [value, label] of choices) {
    const option = el('option', null, label);
    option.value = value;
    node.append(option);
  }
  return node;
}

function panel(title, help, ...children) {
  const node = el('section', 'cs-panel');
  node.append(el('h3', null, title), el('p', 'cs-help', help), ...children);
  return node;
}

function listArea(title) {
  const wrap = el('div', 'cs-list');
  const list = el('div', 'cs-rows');
  wrap.append(el('h4', null, title), list);
  return { wrap, list };
}

const localDate = (seconds) => new Date(Number(seconds) * 1000).toLocaleDateString();

function render(pane) {
  const feedback = el('p', 'cs-feedback');
  feedback.id = 'csFeedback';
  feedback.setAttribute('role', 'status');
  feedback.classList.add('velmo-user-text');
  const say = (text) => {
    feedback.textContent = String(text ?? '');
  };

  // A button that guards itself while its action runs; failures before any
  // identity confirmation go to the status line.
  function action(text, run, className = 'button') {
    const node = el('button', className, text);
    node.type = 'button';
    node.addEventListener('click', async () => {
      node.disabled = true;
      try {
        await run();
      } catch (error) {
        say(failureText(error));
      } finally {
        if (node.isConnected) node.disabled = false;
      }
    });
    return node;
  }

  // An action behind the identity confirmation: its failures show in the
  // confirmation dialog, which stays open so the user can try again.
  const confirmed = (label, run) => window.VelmoSecurity.confirmIdentity(label, run);

  // ----- Block a member -----
  const blockHandle = input('@username', 24);
  const blocks = listArea('Blocked members');
  async function loadBlocks() {
    try {
      const { blocks: people = [] } = await api().request('/v1/safety/blocks');
      if (people.length === 0) {
        blocks.list.replaceChildren(el('p', 'cs-muted', 'No accounts blocked.'));
        return;
      }
      blocks.list.replaceChildren(
        ...people.map((member) => {
          const rowNode = el('div', 'cs-row');
          const who = el('span');
          who.append(withUserText`${member.display_name ?? ''} · @${member.handle ?? ''}`);
          rowNode.append(
            who,
            action('Unblock', async () => {
              await api().request(`/v1/safety/blocks/${pathId(member.id)}`, 'DELETE');
              api().toast('Member unblocked');
              await loadBlocks();
            }),
          );
          return rowNode;
        }),
      );
    } catch (error) {
      blocks.list.replaceChildren(userText('p', 'cs-error', failureText(error)));
    }
  }
  const blockPanel = panel(
    'Block a member',
    'Blocking prevents new friend requests and direct calls, removes the friendship, and denies access to your existing DM. It does not automatically remove someone from mutual servers.',
    field('Exact Velmo username', blockHandle),
    action(
      'Block member',
      async () => {
        const handle = blockHandle.value.trim();
        if (!handle) return;
        if (!window.confirm(`Block ${handle}? This will also remove any existing friendship.`)) return;
        await api().request('/v1/safety/blocks', 'POST', { handle });
        say('Member blocked.');
        blockHandle.value = '';
        await loadBlocks();
      },
      'button primary',
    ),
    blocks.wrap,
  );

  // ----- Report and support lists -----
  function submittedList(title, path, key) {
    const area = listArea(title);
    area.load = async () => {
      try {
        const entries = (await api().request(path))[key] ?? [];
        if (entries.length === 0) {
          area.list.replaceChildren(el('p', 'cs-muted', 'Nothing submitted yet.'));
          return;
        }
        area.list.replaceChildren(
          ...entries.slice(0, LIST_ROWS).map((entry) => {
            const rowNode = el('div', 'cs-row');
            rowNode.append(userText('span', null, `${entry.category ?? ''} · ${localDate(entry.created_at)}`), userText('span', 'cs-status', entry.status ?? ''));
            return rowNode;
          }),
        );
      } catch (error) {
        area.list.replaceChildren(userText('p', 'cs-error', failureText(error)));
      }
    };
    return area;
  }

  // Sends a report or support request; the backend's note (or `done`) goes
  // to the status line, the details field empties and the list reloads.
  function submission(text, path, bodyOf, { details, list, done }) {
    return action(
      text,
      async () => {
        const answer = await api().request(path, 'POST', bodyOf());
        say(answer.note || done);
        details.value = '';
        await list.load();
      },
      'button primary',
    );
  }

  const reportHandle = input('@username', 24);
  const reportReason = select(REPORT_CATEGORIES);
  const reportDetails = textArea('Include relevant context, channel names and times. Avoid passwords or other sensitive information.');
  const reports = submittedList('Your reports', '/v1/safety/reports', 'reports');
  const reportPanel = panel(
    'Report a member',
    'Submit evidence for moderation review. During this beta, a response time is not guaranteed.',
    field('Member username', reportHandle),
    field('Reason', reportReason),
    field('What happened?', reportDetails),
    submission('Submit report', '/v1/safety/reports', () => ({ handle: reportHandle.value, category: reportReason.value, details: reportDetails.value }), {
      details: reportDetails,
      list: reports,
      done: 'Report received.',
    }),
    reports.wrap,
  );

  const supportTopic = select(SUPPORT_TOPICS);
  const supportDetails = textArea('What happened and which device/browser were you using?');
  const requests = submittedList('Your requests', '/v1/support', 'requests');
  const supportPanel = panel(
    'Help and bug reports',
    'Send account questions, product feedback and bug details. Staffed live support is not yet available.',
    field('Topic', supportTopic),
    field('Describe the issue', supportDetails),
    submission('Save support request', '/v1/support', () => ({ category: supportTopic.value, details: supportDetails.value }), {
      details: supportDetails,
      list: requests,
      done: 'Request saved.',
    }),
    requests.wrap,
  );

  // ----- Data and deletion -----
  const deletionHandle = input('without @', 24);
  const deletionStatus = userText('p', 'cs-muted');
  const cancelDeletion = action('Cancel pending deletion request', async () => {
    if (!window.confirm('Cancel your pending account deletion request?')) return;
    await confirmed('Cancel deletion request', async (reauthToken) => {
      const answer = await api().request('/v1/account/deletion-request', 'DELETE', { reauthToken });
      api().closeModal();
      say(answer.note || 'Deletion request cancelled.');
      await loadDeletion();
    });
  });
  cancelDeletion.hidden = true;

  async function loadDeletion() {
    try {
      const { request } = await api().request('/v1/account/deletion-request');
      deletionStatus.textContent = deletionText(request);
      cancelDeletion.hidden = request?.status !== 'requested';
    } catch (error) {
      deletionStatus.textContent = failureText(error);
      cancelDeletion.hidden = true;
    }
  }

  function download(snapshot) {
    const blob = new Blob([JSON.stringify(snapshot, null, 2)], { type: 'application/json' });
    const address = URL.createObjectURL(blob);
    const link = el('a');
    link.href = address;
    link.download = exportFileName(new Date());
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), REVOKE_MS);
  }

  const dataPanel = panel(
    'Your data and account',
    'Download a security-confirmed data snapshot or request account deletion. Requests are not automatically fulfilled during this beta.',
    action('Export my account data', () =>
      confirmed('Export your account data', async (reauthToken) => {
        const snapshot = await api().request('/v1/account/export', 'POST', { reauthToken });
        download(snapshot);
        api().closeModal();
        say(
          snapshot.partial
            ? 'Partial snapshot exported; the account has more than 500 authored messages.'
            : 'Account data snapshot downloaded.',
        );
      }),
    ),
    field('For a deletion request, type your exact username', deletionHandle),
    action('Request account deletion', async () => {
      const handle = api().getState().me?.handle;
      if (!deletionConfirmed(deletionHandle.value, handle)) throw new Error('Enter your exact username before requesting deletion');
      if (!window.confirm('This only RECORDS a request; it does not immediately delete the account. Continue?')) return;
      await confirmed('Request account deletion', async (reauthToken) => {
        const answer = await api().request('/v1/account/deletion-request', 'POST', { confirm: handle, reauthToken });
        api().closeModal();
        say(answer.note || 'Request saved.');
        await loadDeletion();
      });
    }),
    deletionStatus,
    cancelDeletion,
  );

  const grid = el('div', 'cs-grid');
  grid.append(blockPanel, reportPanel, supportPanel, dataPanel);
  pane.append(feedback, grid);

  return Promise.all([loadBlocks(), reports.load(), requests.load(), loadDeletion()]).then(() => window.VelmoPlatformReview.expose(grid));
}

window.VelmoCustomerSafety = { render };
