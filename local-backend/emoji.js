// A server's custom emoji: members list them and fetch their pictures; the
// owner and administrators add and delete them (at most 24 per server, each a
// real PNG, JPEG, WebP or GIF picture of at most 32,768 bytes).
import { HttpError, bytesReply } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { spaceAccess, isStaffRole } from './access.js';
import { decodeBase64, checkPicture } from './images.js';
import { recordAudit } from './audit.js';

const MAX_PER_SPACE = 24;
const MAX_BYTES = 32768;
const NAME = /^[a-z0-9_]{2,32}$/;

// The server role decides this, never a permission key.
function requireEmojiManager(access) {
  if (!isStaffRole(access.role)) throw new HttpError(403, 'Only the server owner and administrators can change custom emoji');
}

function emojiOfMember(store, emojiId, user) {
  const emoji = store.get('SELECT id, space_id, name, mime, bytes FROM custom_emojis WHERE id = ?', emojiId);
  if (!emoji) throw new HttpError(404, 'Emoji not found');
  return { emoji, access: spaceAccess(store, emoji.space_id, user) };
}

export function register(router, { store }) {
  router.add('GET', '/v1/custom-emojis', ({ query, user }) => {
    const access = spaceAccess(store, query.get('space') || '', user);
    const emoji = store.all('SELECT id, name, length(bytes) AS bytes FROM custom_emojis WHERE space_id = ? ORDER BY rowid', access.space.id);
    return { emoji };
  });

  router.add('GET', '/v1/custom-emojis/:id', ({ params, user }) => {
    const { emoji } = emojiOfMember(store, params.id, user);
    return bytesReply(emoji.bytes, emoji.mime);
  });

  router.add('POST', '/v1/custom-emojis', ({ body, user }) => {
    const access = spaceAccess(store, check.text(body.space, 'space', { min: 1, max: 100 }), user);
    requireEmojiManager(access);
    const name = check.text(body.name, 'Emoji name', { min: 1, max: 40 });
    if (!NAME.test(name)) throw check.bad('Use 2–32 lowercase letters, digits or underscores for the emoji name');
    const bytes = decodeBase64(body.data, 'The emoji');
    const mime = checkPicture(bytes, body.mime, MAX_BYTES, 'The emoji');
    const id = store.tx(() => {
      const { n } = store.get('SELECT COUNT(*) AS n FROM custom_emojis WHERE space_id = ?', access.space.id);
      if (n >= MAX_PER_SPACE) throw check.bad(`A server can have at most ${MAX_PER_SPACE} custom emoji`);
      if (store.get('SELECT 1 FROM custom_emojis WHERE space_id = ? AND name = ?', access.space.id, name)) {
        throw new HttpError(409, `:${name}: is already taken in this server`);
      }
      const emojiId = newId();
      store.run('INSERT INTO custom_emojis (id, space_id, name, mime, bytes, created_at) VALUES (?, ?, ?, ?, ?, ?)', emojiId, access.space.id, name, mime, bytes, now());
      recordAudit(store, access, 'emoji.create', emojiId, { name });
      return emojiId;
    });
    return { emoji: { id, name, bytes: bytes.length } };
  }, { bodyLimit: 64 * 1024 });

  router.add('DELETE', '/v1/custom-emojis/:id', ({ params, user }) => {
    const { emoji, access } = emojiOfMember(store, params.id, user);
    requireEmojiManager(access);
    store.run('DELETE FROM custom_emojis WHERE id = ?', emoji.id);
    recordAudit(store, access, 'emoji.delete', emoji.id, { name: emoji.name });
    return { ok: true };
  });
}
