// Reactions on messages: one call toggles the viewer's reaction, and the
// message records list each emoji with its count and whether the viewer is
// among them, in the order the emoji were first used.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { messageForViewer } from './access.js';

// The built-in set the emoji picker offers.
export const BUILT_IN_EMOJI = ['\u2764\ufe0f', '👍', '😂', '✅', '🎉', '🔥', '👀', '💯', '🤝', '😮', '😢', '👎'];
const CUSTOM_TOKEN = /^:([a-z0-9_]{2,32}):$/;

// A built-in emoji, or the token of a custom emoji of the channel's server.
function canAdd(store, emoji, spaceId) {
  if (BUILT_IN_EMOJI.includes(emoji)) return true;
  const m = CUSTOM_TOKEN.exec(emoji);
  return Boolean(m && spaceId && store.get('SELECT 1 FROM custom_emojis WHERE space_id = ? AND name = ?', spaceId, m[1]));
}

// The reactions of every message matched by `where` (over messages m), as a
// map from message id to its list.
export function reactionsByMessage(store, viewerId, where, ...args) {
  const rows = store.all(`
    SELECT r.message_id, r.emoji, COUNT(*) AS count, MAX(r.user_id = ?) AS mine
      FROM reactions r JOIN messages m ON m.id = r.message_id
     WHERE ${where}
     GROUP BY r.message_id, r.emoji
     ORDER BY MIN(r.seq)`, viewerId, ...args);
  const byMessage = new Map();
  for (const r of rows) {
    if (!byMessage.has(r.message_id)) byMessage.set(r.message_id, []);
    byMessage.get(r.message_id).push({ emoji: r.emoji, count: r.count, mine: r.mine === 1 });
  }
  return byMessage;
}

export function register(router, { store, chat }) {
  router.add('POST', '/v1/messages/:id/reactions', ({ params, body, user }) => {
    const { row, rights } = messageForViewer(store, params.id, user);
    if (!rights.canSend) throw new HttpError(403, 'You cannot react in this conversation');
    const emoji = check.text(body.emoji, 'emoji', { min: 1, max: 40 });
    const active = store.tx(() => {
      const removed = store.run('DELETE FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?', row.id, user.id, emoji);
      if (removed.changes > 0) return false;
      // Taking one's own reaction back always works; adding needs a known emoji.
      if (!canAdd(store, emoji, rights.spaceId)) throw check.bad('Choose one of the offered emoji');
      store.run('INSERT INTO reactions (message_id, user_id, emoji) VALUES (?, ?, ?)', row.id, user.id, emoji);
      return true;
    });
    chat.changed(row.room_type, row.room_id);
    return { ok: true, mine: active };
  });
}
