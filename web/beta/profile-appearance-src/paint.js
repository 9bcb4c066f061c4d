// Painting an element bound to a person, by the role it was bound with:
// custom properties and effect on every one, then the name, avatar, banner
// or card specifics. The look itself is the style sheets' job.
import { core, entries, pictures, pruneDetached, session, tracked } from './registry.js';
import { defaultStyle, revisionText } from './style-rules.js';

const USER_TEXT_CLASS = 'velmo-user-text';
const isText = (node) => node.nodeType === Node.TEXT_NODE;

// Only the element's own text is the name: a suffix or badge in a child
// element (" (you)", a role tag) stays where it is.
function writeName(node, name) {
  if (typeof name !== 'string' || name === '') return;
  const own = [...node.childNodes].filter(isText);
  if (own.map((text) => text.data).join('') === name) return;
  const [first, ...rest] = own;
  for (const text of rest) text.remove();
  if (first) first.data = name;
  else node.prepend(name);
}

async function loadAvatar(id) {
  const connected = core();
  if (typeof connected?.getMediaBlob !== 'function') return null;
  try {
    return await connected.getMediaBlob(`/v1/media/user/${encodeURIComponent(id)}/avatar`);
  } catch {
    return null;
  }
}

// One load per person and revision for the whole session; a failed load
// stays cached as null.
function avatarAddress(id, revision) {
  const key = `${id}:${revision}`;
  if (!pictures.has(key)) pictures.set(key, loadAvatar(id));
  return pictures.get(key);
}

function placePicture(node, address) {
  const existing = node.querySelector('img');
  if (existing) {
    existing.src = address;
    return;
  }
  const image = document.createElement('img');
  image.alt = '';
  image.src = address;
  // The initials go; a presence dot or other child element stays.
  for (const child of [...node.childNodes]) if (isText(child)) child.remove();
  node.prepend(image);
}

function showAvatar(node, id, revision) {
  const text = revisionText(revision);
  if (node.dataset.ciAvatarRev === text) return;
  node.dataset.ciAvatarRev = text;
  // The core may still be loading an older picture into this element; its
  // answer is dropped once the element no longer carries its key.
  delete node.dataset.mediaKey;
  if (text === '0') {
    node.querySelector('img')?.remove();
    return;
  }
  const generation = session.generation;
  avatarAddress(id, text).then((address) => {
    const current =
      address && generation === session.generation && node.isConnected &&
      node.dataset.velmoIdentityId === id && node.dataset.ciAvatarRev === text;
    if (current) placePicture(node, address);
  });
}

// `look` is a sanitised record: the cache holds only such records.
export function paint(node, look) {
  node.style.setProperty('--ci-accent', look.themeColor);
  node.style.setProperty('--ci-banner', look.bannerColor);
  node.dataset.ciEffect = look.effect;
  const id = node.dataset.velmoIdentityId;
  const profile = entries.get(id)?.profile ?? null;
  switch (node.dataset.velmoIdentityRole) {
    case 'name':
      node.classList.add('ci-name', USER_TEXT_CLASS);
      node.dataset.ciNameStyle = look.nameStyle;
      writeName(node, profile?.display_name);
      node.dataset.ciPlate = look.nameplate;
      break;
    case 'avatar':
      node.classList.add('ci-avatar');
      node.dataset.ciFrame = look.frame;
      if (profile && profile.avatar_rev !== undefined) showAvatar(node, id, profile.avatar_rev);
      break;
    case 'banner':
      node.classList.add('ci-banner');
      node.style.backgroundColor = look.bannerColor;
      break;
    case 'card':
      node.classList.add('ci-identity-card');
      node.dataset.ciFrame = look.frame;
      node.dataset.ciNameStyle = look.nameStyle;
      node.dataset.ciPlate = look.nameplate;
      node.style.setProperty('--ci-theme', look.themeColor);
      break;
    default:
  }
}

// Every element of the person still in the page, with their cached style.
export function repaint(id) {
  if (!pruneDetached(id)) return;
  const look = entries.get(id)?.style ?? defaultStyle();
  for (const node of tracked.get(id)) paint(node, look);
}
