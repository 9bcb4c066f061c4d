// Picture rules shared by fetch, upload and removal: addresses, cache keys,
// size caps and the Base64 body. No DOM, so node:test can run them.
import { pathId } from './request.js';

export const UPLOAD_TYPES = ['image/jpeg', 'image/png', 'image/gif', 'image/webp'];
export const FETCHED_TYPES = ['image/jpeg', 'image/png', 'image/webp', 'image/gif'];
export const AVATAR_CAP = 262_144;
export const BANNER_CAP = 819_200;
const BASE64_SLICE = 8192;

export function mediaPath(kind, id, variant) {
  return `/v1/media/${kind}/${pathId(id)}/${variant}`;
}

// The revision is part of the key but not of the path: a new revision makes a
// new entry, which fetches the new bytes.
export function mediaKey(kind, id, variant, revision) {
  return [kind, id, variant, String(revision)].join('|');
}

// Every variant but "banner" (group pictures included) takes the avatar cap.
export function uploadCap(variant) {
  return variant === 'banner' ? BANNER_CAP : AVATAR_CAP;
}

// The reason a file cannot be uploaded, or null; checked before any request.
export function uploadProblem(file, variant) {
  if (!file || !UPLOAD_TYPES.includes(file.type)) return 'Only JPG, PNG, GIF and WebP images are supported';
  const cap = uploadCap(variant);
  if (file.size > cap) {
    return `This ${variant} must be smaller than ${Math.floor(cap / 1024)} KiB. Try a smaller image or GIF.`;
  }
  if (file.size === 0) return 'Please choose a nonempty image';
  return null;
}

// Converted in slices so a large file never exceeds the engine's argument limit.
export function bytesToBase64(bytes) {
  let binary = '';
  for (let offset = 0; offset < bytes.length; offset += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + BASE64_SLICE));
  }
  return btoa(binary);
}
