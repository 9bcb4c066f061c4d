// Member lookup by exact handle; Find people takes over when it is loaded.
import { withoutOneAt } from './dialog-rules.js';
import { $, USER_TEXT_CLASS, withUserText } from './dom.js';
import { hasModule } from './hooks.js';
import { modalForm, showModal } from './modal.js';

// No error line: failures go to the toast.
const LOOKUP_MARKUP = `
  <form id="lookupForm">
    <label class="form-label" for="lookupHandle">Exact handle</label>
    <input id="lookupHandle" class="live-input" required placeholder="@username" autocomplete="off" autocapitalize="none" spellcheck="false">
    <div class="live-form-actions"><button class="button primary" type="submit">Look up</button></div>
  </form>
  <p id="lookupResult" class="velmo-lookup-result"></p>`;

export function createLookupDialog(core) {
  async function lookUp() {
    const handle = withoutOneAt($('#lookupHandle').value.trim());
    const answer = await core.request(`/v1/people?handle=${encodeURIComponent(handle)}`);
    const user = answer.user;
    const result = $('#lookupResult');
    result.classList.add(USER_TEXT_CLASS);
    result.replaceChildren(user ? withUserText`${user.display_name} · @${user.handle}` : 'No user found with that handle');
  }

  function lookupDialog() {
    if (hasModule('VelmoDiscovery', 'open')) {
      window.VelmoDiscovery.open();
      return;
    }
    showModal('Find Velmo member', LOOKUP_MARKUP, () => {
      $('#lookupForm').addEventListener('submit', (event) => modalForm(event, lookUp));
    });
  }

  return { lookupDialog };
}
