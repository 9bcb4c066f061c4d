// New text channel dialog: the typed name is normalised, the server's list
// re-read, and the new channel opened.
import { canManageChannels, channelNameFromInput } from './dialog-rules.js';
import { $ } from './dom.js';
import { closeModal, modalForm, showModal } from './modal.js';
import { listOf, roomRecord } from './navigation-rules.js';
import { state } from './state.js';
import { pathId } from './request.js';

const CHANNEL_MARKUP = `
  <form id="channelForm">
    <label class="form-label" for="channelName">Channel name</label>
    <input id="channelName" class="live-input" required maxlength="36" placeholder="project-updates" autocomplete="off">
    <label class="form-label" for="channelTopic">Topic</label>
    <input id="channelTopic" class="live-input" maxlength="240" autocomplete="off">
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Create channel</button></div>
  </form>`;

export function createChannelDialog(core) {
  async function create(space) {
    const path = `/v1/spaces/${pathId(space.id)}/channels`;
    const body = { name: channelNameFromInput($('#channelName').value), topic: $('#channelTopic').value };
    const answer = await core.request(path, 'POST', body);
    const list = await core.request(path);
    closeModal();
    // The list belongs to this server only; the user may have moved on.
    if (state.space?.id !== space.id) return;
    state.channels = listOf(list.channels);
    await core.selectRoom(roomRecord(answer.channel, 'channel'));
  }

  function makeChannel() {
    const space = state.space;
    if (!space) {
      core.toast('Choose a workspace');
      return;
    }
    if (!canManageChannels(space)) {
      core.toast('Channel management permission required');
      return;
    }
    showModal('New text channel', CHANNEL_MARKUP, () => {
      $('#channelForm').addEventListener('submit', (event) => modalForm(event, () => create(space)));
    });
  }

  return { makeChannel };
}
