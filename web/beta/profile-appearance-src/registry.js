// What the identity layer holds for the signed-in session, all in page
// memory: the appearance cache, the elements bound to each person, the avatar
// picture cache, and the generation that every reset raises so that answers
// spanning a reset are dropped.

// user id → { style, profile, expires, updatedAt (own saves only) }
export const entries = new Map();
// user id → Set of bound elements
export const tracked = new Map();
// "<user id>:<revision>" → promise of an object address or null
export const pictures = new Map();
export const session = { generation: 0 };

export const core = () => window.VelmoConnected;

export const isFresh = (entry, now = Date.now()) => Boolean(entry) && entry.expires > now;

export function track(id, node) {
  const nodes = tracked.get(id);
  if (nodes) nodes.add(node);
  else tracked.set(id, new Set([node]));
}

export function untrack(id, node) {
  const nodes = tracked.get(id);
  if (!nodes) return;
  nodes.delete(node);
  if (nodes.size === 0) tracked.delete(id);
}

// Drops the elements that left the page; answers whether any remain.
export function pruneDetached(id) {
  const nodes = tracked.get(id);
  if (!nodes) return false;
  for (const node of nodes) if (!node.isConnected) nodes.delete(node);
  if (nodes.size === 0) tracked.delete(id);
  return nodes.size > 0;
}

export function forgetSession() {
  session.generation += 1;
  entries.clear();
  tracked.clear();
  for (const address of pictures.values()) {
    address.then((url) => url && URL.revokeObjectURL(url));
  }
  pictures.clear();
}
