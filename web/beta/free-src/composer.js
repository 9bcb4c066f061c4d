// The composer: Enter sends, Shift+Enter starts a new line, one send at a
// time goes to the conversation that was open when it started, and each
// conversation keeps its own draft (the header swaps them on a move).
import { canSendIn, isSendKey } from './conversation-rules.js';
import { $ } from './dom.js';
import { drafts } from './drafts.js';
import { callModule, hasModule } from './hooks.js';
import { isRoom, roomKey } from './navigation-rules.js';
import { SESSION_EVENT, state } from './state.js';

export function bindComposer(core) {
  const form = $('#sendForm');
  const field = $('#messageBody');
  const button = $('#sendBtn');
  let busy = false;

  async function send() {
    const room = state.room;
    if (!room || !canSendIn(room) || busy) return;
    const text = field.value.trim();
    const hasFile = hasModule('VelmoFeatures', 'hasAttachment') && Boolean(window.VelmoFeatures.hasAttachment());
    if (!text && !hasFile) return;
    // Fixed now: the extras step may take long (a large upload), and the user
    // may open another conversation meanwhile.
    const target = { type: room.type, id: room.id };
    busy = true;
    button.disabled = true;
    try {
      const extras = (await callModule('VelmoFeatures', 'composePayload')) || {};
      await core.request('/v1/messages', 'POST', { ...target, body: text, ...extras });
      // After a slow send the user may be writing elsewhere: only the draft
      // (and the extras) of the conversation this send was for are done.
      if (isRoom(state.room, target.type, target.id)) {
        field.value = '';
        callModule('VelmoFeatures', 'afterSent');
      } else {
        drafts.sent(roomKey(target), text);
      }
      await core.loadMessages(true);
    } catch (error) {
      core.reportFailure(error);
    } finally {
      busy = false;
      // The open conversation may have changed; it decides, not the send.
      button.disabled = !canSendIn(state.room);
    }
  }

  // Another account may sign in here next: nothing unsent goes over to it.
  document.addEventListener(SESSION_EVENT, (event) => {
    if (event.detail?.signedIn !== false) return;
    drafts.clear();
    if (field) field.value = '';
  });

  form?.addEventListener('submit', (event) => {
    event.preventDefault();
    send();
  });
  field?.addEventListener('keydown', (event) => {
    if (!isSendKey(event)) return;
    event.preventDefault();
    // Through the form, so every submit listener (the live layer's typing
    // signal among them) hears of it.
    form.requestSubmit();
  });
}
