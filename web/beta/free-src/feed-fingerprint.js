// Fingerprint of a message list: what a redraw depends on, so a background
// re-read that finds the same messages draws nothing. Display names are left
// out on purpose; the identity layer repaints them.

export function feedFingerprint(messages) {
  return JSON.stringify(
    (messages || []).map((message) => [
      message.id,
      message.body,
      message.edited_at,
      message.avatar_rev,
      message.reply_to,
      message.attachment ? message.attachment.id : null,
      message.reactions,
      message.can_delete,
      message.can_edit,
    ]),
  );
}
