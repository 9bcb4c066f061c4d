// Painting an element bound to a person, by the role it was bound with:
// custom properties and effect on every one, then the name, avatar, banner
// or card specifics. The look itself is the style sheets' job.
import { core, entries, pictures, pruneDetached, session, tracked } from './registry.js';
import { defaultStyle, revisionText } from './style-rules.js';
import { pathId } from '../free-src/request.js';

const USER_TEXT_CLASS = 'velmo-user-text';
const isText = (node) => node.nodeType === Node.TEXT_NODE;

// Repaints write only what changed, so that a repaint with the same look
// leaves the page untouched (no layout work, no mutation records).
const bannerPainted = new WeakMap();

function setData(node, key, value) {
  if (node.dataset[key] !== value) node.dataset[key] = value;
}

function setProperty(node, name, value) {
  if (node.style.getPropertyValue(name) !== value) node.style.setProperty(name, value);
}

function addClasses(node, ...names) {
  for (const name of names) if (!node.classList.contains(name)) node.classList.add(name);
}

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
    return await connected.getMediaBlob(`/v1/media/user/${pathId(id)}/avatar`);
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
  setProperty(node, '--ci-accent', look.themeColor);
  setProperty(node, '--ci-banner', look.bannerColor);
  setData(node, 'ciEffect', look.effect);
  const id = node.dataset.velmoIdentityId;
  const profile = entries.get(id)?.profile ?? null;
  switch (node.dataset.velmoIdentityRole) {
    case 'name':
      addClasses(node, 'ci-name', USER_TEXT_CLASS);
      setData(node, 'ciNameStyle', look.nameStyle);
      writeName(node, profile?.display_name);
      setData(node, 'ciPlate', look.nameplate);
      break;
    case 'avatar':
      addClasses(node, 'ci-avatar');
      setData(node, 'ciFrame', look.frame);
      if (profile && profile.avatar_rev !== undefined) showAvatar(node, id, profile.avatar_rev);
      break;
    case 'banner':
      addClasses(node, 'ci-banner');
      if (bannerPainted.get(node) !== look.bannerColor) {
        node.style.backgroundColor = look.bannerColor;
        bannerPainted.set(node, look.bannerColor);
      }
      break;
    case 'card':
      addClasses(node, 'ci-identity-card');
      setData(node, 'ciFrame', look.frame);
      setData(node, 'ciNameStyle', look.nameStyle);
      setData(node, 'ciPlate', look.nameplate);
      setProperty(node, '--ci-theme', look.themeColor);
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
