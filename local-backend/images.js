// Picture checks by content: only PNG, JPEG, WebP and GIF are accepted, told
// apart by their leading bytes, never by the type a client claims.
import { HttpError } from './router.js';

export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'];

export function sniffPicture(buf) {
  if (buf.length >= 8 && buf.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'image/png';
  if (buf.length >= 3 && buf[0] === 0xff && buf[1] === 0xd8 && buf[2] === 0xff) return 'image/jpeg';
  if (buf.length >= 6 && /^GIF8[79]a$/.test(buf.subarray(0, 6).toString('latin1'))) return 'image/gif';
  if (buf.length >= 12 && buf.subarray(0, 4).toString('latin1') === 'RIFF' && buf.subarray(8, 12).toString('latin1') === 'WEBP') return 'image/webp';
  return null;
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

// Strict standard Base64 with padding; Buffer.from alone would skip bad characters.
export function decodeBase64(text, label) {
  if (typeof text !== 'string' || !BASE64.test(text)) throw new HttpError(400, `${label} must be Base64 data`);
  return Buffer.from(text, 'base64');
}

// Checks picture bytes against the cap and the claimed type; returns the type.
export function checkPicture(buf, claimedType, maxBytes, label) {
  if (buf.length === 0) throw new HttpError(400, `${label} is empty`);
  if (buf.length > maxBytes) throw new HttpError(413, `${label} must be at most ${Math.floor(maxBytes / 1024)} KiB`);
  const type = sniffPicture(buf);
  if (!type) throw new HttpError(400, 'Only JPG, PNG, GIF and WebP images are supported');
  if (claimedType !== undefined && claimedType !== type) throw new HttpError(400, `${label} is not a ${claimedType} file`);
  return type;
}

// A server icon: a data address of a real picture of at most maxBytes, or '' for none.
export function checkIconDataUrl(value, maxBytes) {
  if (value === '' || value === undefined || value === null) return '';
  const m = typeof value === 'string' && /^data:(image\/(?:png|jpeg|webp|gif));base64,(.*)$/.exec(value);
  if (!m) throw new HttpError(400, 'The server icon must be a PNG, JPEG, WebP or GIF image');
  const bytes = decodeBase64(m[2], 'The server icon');
  const type = checkPicture(bytes, m[1], maxBytes, 'The server icon');
  return `data:${type};base64,${m[2]}`;
}
