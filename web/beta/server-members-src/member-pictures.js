// The member panel's pictures: one object address per member and picture
// revision. `getMediaBlob` hands every caller an address of its own, so the
// panel owns these and is the one that ends them: when the member or that
// revision leaves the loaded list, when the list is dropped and when the
// panel closes. A repaint reuses them and fetches nothing.

const pictureKey = (member) => `${member.id}|${member.avatar_rev}`;

// `fetchPicture(member)` resolves to an address or null; `release(address)`
// ends one. Page-free, so node:test can drive it.
export function createMemberPictures(fetchPicture, release) {
  const held = new Map();

  function end(entry) {
    entry.then((address) => address && release(address));
  }

  // The address for this member's revision, fetched once; null on failure.
  function addressOf(member) {
    const key = pictureKey(member);
    if (!held.has(key)) held.set(key, Promise.resolve().then(() => fetchPicture(member)).catch(() => null));
    const entry = held.get(key);
    // An answer that lands after its entry was let go is not handed out.
    return entry.then((address) => (held.get(key) === entry ? address : null));
  }

  function keepOnly(members) {
    const wanted = new Set(members.filter((member) => member.avatar_rev).map(pictureKey));
    for (const [key, entry] of held) {
      if (wanted.has(key)) continue;
      held.delete(key);
      end(entry);
    }
  }

  return { addressOf, keepOnly, releaseAll: () => keepOnly([]) };
}
