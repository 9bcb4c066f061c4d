// Invite dialog: adds a member by handle to the open group conversation, or
// else to the selected server. Only owners and administrators may invite.
import { inviteTarget, isStaffRole } from './dialog-rules.js';
import { $, withUserText } from './dom.js';
import { closeModal, modalForm, showModal } from './modal.js';
import { state } from './state.js';

// Room for "@" and the longest handle (24).
const INVITE_MARKUP = `
  <p class="social-muted">Add an existing member using their unique handle.</p>
  <form id="inviteForm">
    <label class="form-label" for="inviteHandle">Velmo handle</label>
    <input id="inviteHandle" class="live-input" required maxlength="25" placeholder="@username" autocomplete="off" autocapitalize="none" spellcheck="false">
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Invite member</button></div>
  </form>`;

export function createInviteDialog(core) {
  function inviteDialog() {
    const target = inviteTarget(state);
    if (!target) {
      core.toast('Select a group or workspace');
      return;
    }
    if (!isStaffRole(target.record.role)) {
      core.toast('Only group/workspace admins can invite');
      return;
    }
    showModal('Invite Velmo member', INVITE_MARKUP, () => {
      $('#inviteForm').addEventListener('submit', (event) =>
        modalForm(event, async () => {
          // Sent as typed: the backend takes one leading "@".
          await core.request(target.path, 'POST', { handle: $('#inviteHandle').value });
          closeModal();
          core.toast(withUserText`Member added to ${target.record.name}`);
        }),
      );
    });
  }

  return { inviteDialog };
}
