// Helpers shared by the friends scripts: the core object, names and pictures
// of people, the identity layer, friend paths and opening a direct conversation.
import { el, userText } from '../free-src/dom.js';
import { friendPaths, twoLetters } from './rules.js';

export const api = () => window.VelmoConnected;

export const signedIn = () => Boolean(api()?.getState().me);

export function bindIdentity(node, person, role) {
  const identity = window.VelmoIdentity;
  if (identity && typeof identity.bind === 'function') identity.bind(node, person, role);
}

export function button(className, text, onClick) {
  const node = el('button', className, text);
  node.type = 'button';
  if (onClick) node.addEventListener('click', onClick);
  return node;
}

// Fetches a picture (uncached: every draw asks again) and hands its address
// to `apply` while `stillWanted()` holds. The address is released once the
// image has loaded, or at once when nobody takes it.
export async function withPicture(path, stillWanted, apply) {
  let address = null;
  try {
    address = await api().getMediaBlob(path);
  } catch {
    return;
  }
  if (!address) return;
  if (!stillWanted()) {
    URL.revokeObjectURL(address);
    return;
  }
  apply(address);
}

// An <img> of empty alternative text that frees its address once shown.
export function pictureImage(address) {
  const image = el('img');
  image.alt = '';
  const release = () => URL.revokeObjectURL(address);
  image.addEventListener('load', release, { once: true });
  image.addEventListener('error', release, { once: true });
  image.src = address;
  return image;
}

// An avatar span holding letters, replaced by the user's picture when there is one.
export function avatarSpan(className, userId, avatarRev, name) {
  const span = el('span', className, twoLetters(name));
  if (userId && avatarRev) {
    withPicture(friendPaths.picture(userId, 'avatar'), () => span.isConnected, (address) => span.replaceChildren(pictureImage(address)));
  }
  return span;
}

// Bold name and "@handle" under it, both user text.
export function nameBlock(className, person, smallClass) {
  const block = el('span', className);
  const name = userText('strong', null, person.display_name ?? '');
  bindIdentity(name, person.id, 'name');
  block.append(name, userText('small', smallClass || null, `@${person.handle ?? ''}`));
  return block;
}

export const messageOf = (error, fallback) => (error && error.message) || fallback;

// Opens or creates the direct conversation with `handle` and waits until
// the group list holds it; throws `missing` when it never appears.
async function directGroup(handle, missing) {
  const core = api();
  const answer = await core.request('/v1/directs', 'POST', { handle });
  await core.refreshNavigation();
  const group = core.getState().groups.find((entry) => entry.id === answer.group_id);
  if (!group) throw new Error(missing);
  return group;
}

// Opens the direct conversation with `handle` from a panel or the modal:
// `leave` closes the caller's own panel once the group is there, then the
// shared modal closes and `open` shows the group. A failure is toasted with
// its message, else `fallback`, and leaves everything open.
export async function openDirectWith(handle, { missing, fallback, leave = () => {}, open = (group) => api().openDirectRoom(group) }) {
  try {
    const group = await directGroup(handle, missing);
    leave();
    api().closeModal();
    await open(group);
  } catch (error) {
    api().toast(messageOf(error, fallback));
  }
}
