// Each conversation's unsent text. The composer holds only the open
// conversation's own draft: a text left in one conversation waits there and
// comes back when the user returns, and never goes along to another one.
// No DOM here, so node:test can run it; conversations are named by
// `roomKey` (navigation-rules.js).

export function createDrafts() {
  const texts = new Map();
  let shown = null;
  return {
    // The composer now shows the conversation `key` (null: none), and its
    // field holds `current`. Returns the text the field must hold instead, or
    // null while the conversation is still the one shown.
    follow(key, current) {
      if (key === shown) return null;
      if (shown !== null) {
        if (current.trim()) texts.set(shown, current);
        else texts.delete(shown);
      }
      shown = key;
      return key === null ? '' : (texts.get(key) ?? '');
    },
    // A send of `text` to the conversation `key` arrived while another one
    // was open: the draft waiting there is done, unless it was written on.
    sent(key, text) {
      if (texts.get(key)?.trim() === text) texts.delete(key);
    },
    // The drafts belong to the signed-in account.
    clear() {
      texts.clear();
      shown = null;
    },
  };
}

export const drafts = createDrafts();
