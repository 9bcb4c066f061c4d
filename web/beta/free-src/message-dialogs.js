// Editing and deleting a message; both reload the conversation with force.
import { $ } from './dom.js';
import { closeModal, handleError, modalForm, showModal } from './modal.js';
import { pathId } from './request.js';

const EDIT_MARKUP = `
  <form id="editMessageForm">
    <label class="form-label" for="editMsgText">Message</label>
    <textarea id="editMsgText" class="live-textarea" required maxlength="4000"></textarea>
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Save changes</button></div>
  </form>`;

const DELETE_MARKUP = `
  <p>Remove this message for everyone in the conversation? This cannot be undone.</p>
  <div class="live-form-actions">
    <button id="cancelDelete" class="button" type="button">Cancel</button>
    <button id="confirmDelete" class="button primary" type="button">Delete message</button>
  </div>`;

const messagePath = (message) => `/v1/messages/${pathId(message.id)}`;

export function createMessageDialogs(core) {
  function editMessage(message) {
    showModal('Edit message', EDIT_MARKUP, () => {
      $('#editMsgText').value = message.body ?? '';
      $('#editMessageForm').addEventListener('submit', (event) =>
        modalForm(event, async () => {
          await core.request(messagePath(message), 'PATCH', { body: $('#editMsgText').value });
          closeModal();
          await core.loadMessages(true);
        }),
      );
    });
  }

  function deleteMessage(message) {
    showModal('Delete message?', DELETE_MARKUP, () => {
      $('#cancelDelete').addEventListener('click', closeModal);
      // No error line here: a failure goes to the toast and the dialog stays.
      $('#confirmDelete').addEventListener('click', async () => {
        try {
          await core.request(messagePath(message), 'DELETE');
          closeModal();
          await core.loadMessages(true);
        } catch (error) {
          handleError(error);
        }
      });
    });
  }

  return { editMessage, deleteMessage };
}
