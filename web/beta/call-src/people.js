// What the call surfaces share for showing people: text elements under the
// page's text rule, initials avatars bound to the identity layer, and one
// media stream per bare track.

import { el, userText } from '../free-src/dom.js';

export { el, userText };

export const initials = (name) => (name ? Array.from(String(name)).slice(0, 2).join('').toUpperCase() : '?');

export function bindIdentity(node, id, role) {
  const identity = window.VelmoIdentity;
  if (id && identity && typeof identity.bind === 'function') identity.bind(node, String(id), role);
  return node;
}

// An initials avatar of a person, bound as avatar to their id.
export function avatar(className, person) {
  return bindIdentity(userText('span', className, initials(person.name)), person.id, 'avatar');
}

const trackStreams = new WeakMap();

// The stream of a video element, else one stream made (once) for a track.
export function sourceStream(media, track) {
  if (media && media.srcObject) return media.srcObject;
  if (!track || typeof MediaStream === 'undefined') return null;
  if (!trackStreams.has(track)) trackStreams.set(track, new MediaStream([track]));
  return trackStreams.get(track);
}

export function mutedVideo(className, stream) {
  const video = el('video', className);
  video.autoplay = true;
  video.playsInline = true;
  video.muted = true;
  video.srcObject = stream;
  const playing = video.play();
  if (playing && playing.catch) playing.catch(() => {});
  return video;
}
