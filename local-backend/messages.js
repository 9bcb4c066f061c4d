// Messages of text channels, group chats and direct conversations: reading,
// sending (with a reply and a file), editing and deleting, each after checking
// the viewer's access to the conversation. Every change is announced to the
// conversation's live sockets.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { revSql, findUser } from './records.js';
import { roomAccess, messageForViewer, spaceAccess } from './access.js';
import { recordAudit } from './audit.js';
import { readMessageFile, attachMessageFile, attachmentRecord, ATTACHMENT_COLUMNS, ATTACHMENT_JOIN } from './attachments.js';
import { reactionsByMessage } from './reactions.js';

// The newest messages of a conversation that one read returns.
const PAGE_SIZE = 1000;
const MAX_BODY = 4000;
// A message may carry an inline file of 180 KiB, Base64-encoded.
const SEND_BODY_LIMIT = 320 * 1024;

export function insertMessage(store, { roomType, roomId, senderId, body, replyTo = null, createdAt = now() }) {
  const table = roomType === 'channel' ? 'channels' : 'groups';
  if (!store.get(`SELECT 1 FROM ${table} WHERE id = ?`, roomId)) throw new HttpError(404, 'Conversation not found');
  const id = newId();
  store.run('INSERT INTO messages (id, room_type, room_id, sender_id, body, reply_to, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    id, roomType, roomId, senderId, body, replyTo, createdAt);
  return id;
}

const MESSAGE_SELECT = `
  SELECT m.id, m.sender_id, m.body, m.created_at, m.edited_at, m.reply_to,
         u.display_name, u.handle, ${revSql('user', 'u.id', 'avatar')} AS avatar_rev,
         r.id AS reply_id, r.body AS reply_body, ru.display_name AS reply_name, ${ATTACHMENT_COLUMNS}
    FROM messages m
    JOIN users u ON u.id = m.sender_id
    LEFT JOIN messages r ON r.id = m.reply_to AND r.room_type = m.room_type AND r.room_id = m.room_id
    LEFT JOIN users ru ON ru.id = r.sender_id
    ${ATTACHMENT_JOIN}`;

function messageRecord(row, viewerId, rights, reactions) {
  const own = row.sender_id === viewerId;
  return {
    id: row.id,
    sender_id: row.sender_id,
    display_name: row.display_name,
    handle: row.handle,
    avatar_rev: row.avatar_rev,
    body: row.body,
    created_at: row.created_at,
    edited_at: row.edited_at,
    reply_to: row.reply_to,
    reply: row.reply_id ? { id: row.reply_id, display_name: row.reply_name, body: row.reply_body } : null,
    attachment: attachmentRecord(row),
    reactions: reactions.get(row.id) || [],
    can_edit: own,
    can_delete: own || rights.canModerate,
  };
}

// A message may be empty when it carries a file.
function messageBody(value, { allowEmpty = false } = {}) {
  const body = check.text(value, 'Message', { max: MAX_BODY });
  if (body === '' && !allowEmpty) throw check.bad('Write a message first');
  return body;
}

export function register(router, { store, chat }) {
  const readOne = (id, viewerId, rights) =>
    messageRecord(store.get(`${MESSAGE_SELECT} WHERE m.id = ?`, id), viewerId, rights, reactionsByMessage(store, viewerId, 'm.id = ?', id));

  router.add('GET', '/v1/messages', ({ query, user }) => {
    const type = query.get('type');
    const id = query.get('id') || '';
    const rights = roomAccess(store, type, id, user);
    const rows = store.all(`${MESSAGE_SELECT} WHERE m.room_type = ? AND m.room_id = ? ORDER BY m.seq DESC LIMIT ?`, type, id, PAGE_SIZE);
    const reactions = reactionsByMessage(store, user.id, 'm.room_type = ? AND m.room_id = ?', type, id);
    return { messages: rows.reverse().map((row) => messageRecord(row, user.id, rights, reactions)) };
  });

  router.add('POST', '/v1/messages', ({ body, user }) => {
    const type = body.type;
    const roomId = check.text(body.id, 'Conversation id', { min: 1, max: 100 });
    const rights = roomAccess(store, type, roomId, user);
    if (!rights.canSend) throw new HttpError(403, 'You cannot send messages here');
    const file = readMessageFile(body);
    const text = messageBody(body.body, { allowEmpty: file !== null });
    let replyTo = null;
    if (body.replyTo !== undefined && body.replyTo !== null) {
      const target = store.get('SELECT id FROM messages WHERE id = ? AND room_type = ? AND room_id = ?', String(body.replyTo), type, roomId);
      if (!target) throw check.bad('The message you replied to is not in this conversation');
      replyTo = target.id;
    }
    const id = store.tx(() => {
      const messageId = insertMessage(store, { roomType: type, roomId, senderId: user.id, body: text, replyTo });
      attachMessageFile(store, file, { messageId, userId: user.id, roomType: type, roomId });
      return messageId;
    });
    chat.changed(type, roomId);
    return { message: readOne(id, user.id, rights) };
  }, { bodyLimit: SEND_BODY_LIMIT });

  router.add('PATCH', '/v1/messages/:id', ({ params, body, user }) => {
    const { row } = messageForViewer(store, params.id, user);
    if (row.sender_id !== user.id) throw new HttpError(403, 'You can only edit your own messages');
    const hasFile = Boolean(store.get('SELECT 1 FROM attachments WHERE message_id = ?', row.id));
    store.run('UPDATE messages SET body = ?, edited_at = ? WHERE id = ?', messageBody(body.body, { allowEmpty: hasFile }), now(), row.id);
    chat.changed(row.room_type, row.room_id);
    return { ok: true };
  });

  router.add('DELETE', '/v1/messages/:id', ({ params, user }) => {
    const { row, rights } = messageForViewer(store, params.id, user);
    const moderated = row.sender_id !== user.id;
    if (moderated && !rights.canModerate) throw new HttpError(403, 'You cannot delete this message');
    store.tx(() => {
      store.run('DELETE FROM messages WHERE id = ?', row.id);
      // Removing someone else's message in a server is an administrative act.
      if (moderated && rights.spaceId) {
        const channel = store.get('SELECT name FROM channels WHERE id = ?', row.room_id);
        recordAudit(store, spaceAccess(store, rights.spaceId, user), 'message.delete', row.id, {
          name: findUser(store, 'id', row.sender_id)?.handle, channel: channel.name,
        });
      }
    });
    chat.changed(row.room_type, row.room_id);
    return { ok: true };
  });
}
