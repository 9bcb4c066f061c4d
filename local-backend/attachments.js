// Files in conversations: the storage status, raw uploads made for one
// conversation, small files sent inline with a message, and serving the bytes
// to the members of the conversation. Only nine types are taken; pictures
// must be what their bytes say, and every file is served with its stored type.
import { HttpError, RawReply } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { roomAccess } from './access.js';
import { decodeBase64, sniffPicture } from './images.js';

export const INLINE_MAX_BYTES = 184320;
export const FILE_MAX_BYTES = 25 * 1024 * 1024;
export const ATTACHMENT_TYPES = [
  'image/png', 'image/jpeg', 'image/webp', 'image/gif', 'application/pdf', 'text/plain', 'application/zip',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
];
// An upload that no message took within a day is dropped.
const PENDING_UPLOAD_SECONDS = 24 * 3600;
const MAX_FILENAME = 200;

// Control characters and direction overrides (which can make "gpj.exe" read
// as "exe.jpg") are dropped; only the last path segment is kept.
export function cleanFilename(value) {
  if (typeof value !== 'string') throw check.bad('Give the file a name');
  const base = check.wellFormed(value).replace(/[\u0000-\u001f\u007f\u202a-\u202e\u2066-\u2069]/g, '').split(/[\\/]/).pop().trim();
  const name = Array.from(base).slice(0, MAX_FILENAME).join('');
  if (name === '' || name === '.' || name === '..') throw check.bad('Give the file a name');
  return name;
}

const sizeLabel = (bytes) => (bytes >= 1048576 ? `${bytes / 1048576} MB` : `${bytes / 1024} KB`);

const mediaType = (value) => String(value || '').split(';')[0].trim().toLowerCase();

// Checks a file's bytes against its cap and type; returns the type to store.
function checkFile(bytes, type, maxBytes) {
  if (bytes.length === 0) throw check.bad('Choose a nonempty file');
  if (bytes.length > maxBytes) throw new HttpError(413, `Files can be up to ${sizeLabel(maxBytes)}`);
  if (!ATTACHMENT_TYPES.includes(type)) throw check.bad('Upload PNG, JPEG, GIF, WebP, PDF, TXT, ZIP, DOCX or XLSX');
  if (type.startsWith('image/') && sniffPicture(bytes) !== type) throw check.bad(`The file is not a ${type} image`);
  return type;
}

function insertAttachment(store, { uploaderId, roomType, roomId, messageId = null, filename, contentType, bytes }) {
  const id = newId();
  store.run(`INSERT INTO attachments (id, uploader_id, room_type, room_id, message_id, filename, content_type, byte_count, bytes, created_at)
             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`, id, uploaderId, roomType, roomId, messageId, filename, contentType, bytes.length, bytes, now());
  return id;
}

// Reads the file fields of a message being sent, before anything is stored:
// an inline `attachment` {filename, mime, data} or the `uploadId` of an upload.
export function readMessageFile(body) {
  const inline = body.attachment !== undefined && body.attachment !== null;
  const upload = body.uploadId !== undefined && body.uploadId !== null;
  if (inline && upload) throw check.bad('Send either an attachment or an upload, not both');
  if (upload) return { uploadId: check.text(body.uploadId, 'uploadId', { min: 1, max: 100 }) };
  if (!inline) return null;
  const a = body.attachment;
  if (typeof a !== 'object' || Array.isArray(a)) throw check.bad('attachment must be an object');
  const bytes = decodeBase64(a.data, 'The attachment');
  const contentType = checkFile(bytes, mediaType(a.mime), INLINE_MAX_BYTES);
  return { filename: cleanFilename(a.filename), contentType, bytes };
}

// Stores the file with its message, inside the message's transaction. An
// upload is taken only by its uploader, in the conversation it was made for, once.
export function attachMessageFile(store, file, { messageId, userId, roomType, roomId }) {
  if (!file) return;
  if (file.uploadId === undefined) {
    insertAttachment(store, { uploaderId: userId, roomType, roomId, messageId, ...file });
    return;
  }
  const taken = store.run(`UPDATE attachments SET message_id = ?
     WHERE id = ? AND uploader_id = ? AND room_type = ? AND room_id = ? AND message_id IS NULL`,
  messageId, file.uploadId, userId, roomType, roomId);
  if (taken.changes !== 1) throw check.bad('That upload is not available for this conversation');
}

// Columns and join of a message's attachment, for the message select.
export const ATTACHMENT_COLUMNS = 'a.id AS attachment_id, a.filename AS attachment_filename, a.content_type AS attachment_type, a.byte_count AS attachment_bytes';
export const ATTACHMENT_JOIN = 'LEFT JOIN attachments a ON a.message_id = m.id';

export const attachmentRecord = (row) => (row.attachment_id
  ? { id: row.attachment_id, filename: row.attachment_filename, content_type: row.attachment_type, byte_count: row.attachment_bytes }
  : null);

// RFC 5987 form, so that any name travels safely in the header.
const contentDisposition = (filename) =>
  `attachment; filename*=UTF-8''${encodeURIComponent(filename).replace(/['()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)}`;

export function register(router, { store }) {
  router.add('GET', '/v1/storage/status', () => ({ enabled: true, fileBytes: FILE_MAX_BYTES }));

  router.add('POST', '/v1/uploads', async ({ query, req, user, readRawBody }) => {
    const roomType = query.get('type');
    const roomId = query.get('id') || '';
    const rights = roomAccess(store, roomType, roomId, user);
    if (!rights.canSend) throw new HttpError(403, 'You cannot send files here');
    const filename = cleanFilename(query.get('filename'));
    // The size is what arrives, never the `size` the client claims.
    const bytes = await readRawBody();
    const contentType = checkFile(bytes, mediaType(req.headers['content-type']), FILE_MAX_BYTES);
    const id = store.tx(() => {
      store.run('DELETE FROM attachments WHERE message_id IS NULL AND created_at < ?', now() - PENDING_UPLOAD_SECONDS);
      return insertAttachment(store, { uploaderId: user.id, roomType, roomId, filename, contentType, bytes });
    });
    return { id, filename, content_type: contentType, byte_count: bytes.length };
  }, { rawBody: true, bodyLimit: FILE_MAX_BYTES });

  router.add('GET', '/v1/attachments/:id', ({ params, user }) => {
    const row = store.get('SELECT * FROM attachments WHERE id = ?', params.id);
    // An upload not yet sent is its uploader's alone.
    if (!row || (row.message_id === null && row.uploader_id !== user.id)) throw new HttpError(404, 'File not found');
    roomAccess(store, row.room_type, row.room_id, user);
    return new RawReply(200, {
      'Content-Type': row.content_type,
      'Content-Length': row.bytes.length,
      'Content-Disposition': contentDisposition(row.filename),
    }, row.bytes);
  });
}
