// Rules of the shell chrome that need no page: the greeting's name, the
// server rows' kind line and the two-letter badges of servers and groups.

// The first word of a display name, or "friend" when there is none.
export function greetingName(displayName) {
  const word = String(displayName ?? '').replace(/\p{Cf}/gu, '').trim().split(/\s+/)[0];
  return word || 'friend';
}

export const serverKindLine = (space) => (space?.kind === 'gaming' ? 'Friends & community' : 'Team workspace');

// The first two characters in upper case, counted by code points so that an
// emoji is never cut in half.
export const badgeLetters = (name) => Array.from(String(name ?? '').trim()).slice(0, 2).join('').toUpperCase();
