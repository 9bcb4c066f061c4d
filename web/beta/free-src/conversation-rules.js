// Rules of the conversation view that need no DOM: when the composer is open
// and which key press sends.

// A conversation's `can_send` of false closes the composer; absent counts as allowed.
export const canSendIn = (room) => Boolean(room) && room.can_send !== false;

// Enter without Shift sends, unless an input method is composing: its Enter
// (reported as composing, or with the IME's key code 229) belongs to the IME.
export function isSendKey(event) {
  return event.key === 'Enter' && !event.shiftKey && !event.isComposing && event.keyCode !== 229;
}
