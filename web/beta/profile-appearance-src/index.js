// The identity layer: every module that shows a person binds the element
// here with the person and the element's role, and the layer paints it with
// the person's public appearance and keeps it up to date. Publishes
// window.VelmoIdentity; without a page it hands its page-free rules to
// node:test instead.
import { dropLookups, get } from './lookups.js';
import { paint, repaint } from './paint.js';
import { core, entries, forgetSession, isFresh, pruneDetached, session, track, tracked, untrack } from './registry.js';
import { defaultStyle, ENTRY_MS, isUserId, PASS_MS, revisionText, safe, splitBatch } from './style-rules.js';

const PROFILE_UPDATED = 'velmo:profile-updated';

// The signed-in user's own record, each time the core hands over a new one
// (after an own save), is newer than the cached entry: its name and avatar
// revision replace the cached ones, so a redraw does not bring back the old
// name or picture. Redraws from the same record change nothing.
const adoptedRecords = new WeakSet();

function adoptOwnRecord(entry, person) {
  if (typeof person !== 'object' || typeof person.display_name !== 'string' || adoptedRecords.has(person)) return;
  if (core()?.getState?.().me !== person) return;
  adoptedRecords.add(person);
  if (!entry?.profile) return;
  const known = { display_name: person.display_name };
  if (person.avatar_rev !== undefined) known.avatar_rev = person.avatar_rev;
  entry.profile = { ...entry.profile, ...known };
}

function bind(node, person, role = 'name') {
  if (node?.nodeType !== Node.ELEMENT_NODE) return node;
  const id = typeof person === 'string' ? person : person?.id;
  if (!isUserId(id)) return node;
  const previous = node.dataset.velmoIdentityId;
  if (previous !== undefined && previous !== id) untrack(previous, node);
  if (node.dataset.velmoIdentityId !== id) node.dataset.velmoIdentityId = id;
  if (node.dataset.velmoIdentityRole !== role) node.dataset.velmoIdentityRole = role;
  track(id, node);
  // The calling module already shows this revision's picture.
  if (role === 'avatar' && typeof person === 'object' && person.avatar_rev !== undefined) {
    const revision = revisionText(person.avatar_rev);
    if (node.dataset.ciAvatarRev !== revision) node.dataset.ciAvatarRev = revision;
  }
  const entry = entries.get(id);
  adoptOwnRecord(entry, person);
  paint(node, entry?.style ?? defaultStyle());
  if (isFresh(entry)) return node;
  const generation = session.generation;
  get(id).then(() => {
    if (generation === session.generation && tracked.get(id)?.has(node)) paint(node, entries.get(id)?.style ?? defaultStyle());
  });
  return node;
}

function applyStyle(node, style) {
  if (node?.nodeType === Node.ELEMENT_NODE) paint(node, safe(style));
}

function publishSelf(style, person) {
  const me = core()?.getState?.().me ?? null;
  const id = person?.id ?? me?.id;
  if (!isUserId(id)) return;
  const now = Date.now();
  entries.set(id, { style: safe(style), profile: person ?? me, expires: now + ENTRY_MS, updatedAt: now });
  repaint(id);
  document.dispatchEvent(new CustomEvent(PROFILE_UPDATED, { detail: { id } }));
}

function reset() {
  forgetSession();
  dropLookups();
}

// People still on screen whose entry is missing or expired are looked up
// again; people no longer on screen are forgotten.
function refreshVisible() {
  if (document.hidden || !core()?.getState?.().me) return;
  const now = Date.now();
  for (const id of [...tracked.keys()]) {
    if (pruneDetached(id) && !isFresh(entries.get(id), now)) get(id, { fresh: true });
  }
}

if (typeof window === 'undefined') {
  module.exports = { safe, isUserId, splitBatch };
} else {
  window.VelmoIdentity = { bind, get, safe, publishSelf, reset, refreshVisible, applyStyle };
  setInterval(refreshVisible, PASS_MS);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) refreshVisible();
  });
}
