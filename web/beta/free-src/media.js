// Pictures: the authorised fetch, a cache of object addresses keyed by
// revision, placeholders that turn into pictures, upload and removal.
import { BACKEND_URL } from './config.js';
import { el } from './dom.js';
import { bytesToBase64, FETCHED_TYPES, mediaKey, mediaPath, uploadProblem } from './media-rules.js';
import { state } from './state.js';
import { initials } from './text.js';

// key → Promise of an object address or null. A failed key resolves to null
// and is not fetched again until the cache is emptied.
const cache = new Map();

// A direct fetch rather than the request function: a 401 on a picture must
// not end the session.
export async function getMediaBlob(path) {
  const response = await fetch(BACKEND_URL + path, {
    headers: { Authorization: `Bearer ${state.token}`, Accept: 'image/*' },
    cache: 'no-store',
    mode: 'cors',
  });
  if (response.status === 404) return null;
  if (!response.ok) throw new Error('Unable to load image');
  const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
  if (!FETCHED_TYPES.includes(type)) throw new Error('Invalid image format');
  return URL.createObjectURL(new Blob([await response.arrayBuffer()], { type }));
}

function revokeEntry(entry) {
  entry.then((address) => address && URL.revokeObjectURL(address)).catch(() => {});
}

function forgetPicture(kind, id, variant) {
  const prefix = mediaKey(kind, id, variant, '');
  for (const [key, entry] of cache) {
    if (key.startsWith(prefix)) {
      revokeEntry(entry);
      cache.delete(key);
    }
  }
}

export function resetMediaCache() {
  for (const entry of cache.values()) revokeEntry(entry);
  cache.clear();
}

export function showMedia(element, kind, id, variant, revision) {
  if (!element || !id || !revision || !state.token) return;
  const key = mediaKey(kind, id, variant, revision);
  element.dataset.mediaKey = key;
  if (!cache.has(key)) {
    cache.set(
      key,
      // Async, so an id that cannot go into a path fails like a missing picture.
      (async () => getMediaBlob(mediaPath(kind, id, variant)))().catch((error) => {
        console.warn('Image unavailable', error.message);
        return null;
      }),
    );
  }
  cache.get(key).then((address) => {
    if (!address || !element.isConnected || element.dataset.mediaKey !== key) return;
    const dot = element.querySelector('.statusdot');
    const image = el('img');
    image.alt = '';
    image.loading = 'lazy';
    image.src = address;
    element.replaceChildren(image);
    if (dot) element.append(dot);
  });
}

export function photoElement(kind, id, variant, revision, label, className = 'velmo-mini-photo') {
  const span = el('span', className, initials(label));
  showMedia(span, kind, id, variant, revision);
  return span;
}

async function readBase64(file) {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}

export function createMediaUploads(request) {
  async function uploadMedia(kind, id, variant, file) {
    const problem = uploadProblem(file, variant);
    if (problem) throw new Error(problem);
    const answer = await request(mediaPath(kind, id, variant), 'POST', { mime: file.type, data: await readBase64(file) });
    forgetPicture(kind, id, variant);
    return answer;
  }

  async function deleteMedia(kind, id, variant) {
    const answer = await request(mediaPath(kind, id, variant), 'DELETE');
    forgetPicture(kind, id, variant);
    return answer;
  }

  return { uploadMedia, deleteMedia };
}
