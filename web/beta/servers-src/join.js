// Joining a server by invite link or code. Opened from the wizard, from
// Home, and by the core when the page address carries an invite; nothing is
// sent until the user confirms.
import { el } from '../free-src/dom.js';
import { api, busy, button, serverModal, showError } from './frame.js';
import { iconElement } from './guides.js';
import { codeFrom } from './page-address.js';

export function createJoin({ backToWizard, openWizard }) {
  return function join(wizard = null, initialCode = '') {
    const content = serverModal('Join a server');
    const head = el('div', 'server-join-head');
    const tile = el('span', 'server-guide-icon');
    tile.append(iconElement('people'));
    head.append(tile, el('h3', 'server-heading', 'Have an invitation?'),
      el('p', 'server-intro', 'Enter your invite to join an existing Velmo server. Only valid invites can grant access.'));

    const form = el('form', 'server-join-form');
    const label = el('label', 'form-label', 'Invite link or code');
    label.htmlFor = 'serverInvite';
    const input = el('input', 'live-input velmo-user-text');
    input.id = 'serverInvite';
    input.maxLength = 300;
    input.required = true;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.value = String(initialCode ?? '');
    const back = button('Back');
    back.addEventListener('click', () => (wizard ? backToWizard(wizard) : openWizard()));
    const submit = button('Join server', 'button primary', 'submit');
    const row = el('div', 'server-join-row');
    row.append(input, submit);
    const actions = el('div', 'live-form-actions');
    actions.append(back);
    form.append(label, row, actions);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      let code;
      try {
        code = codeFrom(input.value);
      } catch (error) {
        showError(error);
        return;
      }
      busy(submit, async () => {
        const answer = await api().request(`/v1/server-invites/${code}/join`, 'POST', {});
        await api().refreshNavigation();
        api().closeModal();
        await api().chooseSpace(answer?.space?.id);
        api().toast('You joined the server');
      });
    });
    content.append(head, form);
  };
}
