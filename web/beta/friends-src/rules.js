// Rules of the friends scripts that need no page: paths, letters, presence,
// when to load, where floating panels go, and the people search's texts.
import { pathId } from '../free-src/request.js';

// Every id goes into a path encoded, so no id can move a request to another route.
export const friendPaths = {
  accept: (requestId) => `/v1/friends/requests/${pathId(requestId)}`,
  decline: (requestId) => `/v1/friends/requests/${pathId(requestId)}`,
  cancel: (requestId) => `/v1/friends/outgoing/${pathId(requestId)}`,
  remove: (userId) => `/v1/friends/${pathId(userId)}`,
  picture: (userId, variant) => `/v1/media/user/${pathId(userId)}/${variant}`,
};

// The letters shown until a picture arrives: the first two characters of the
// name in capitals, skipping invisible format characters; "?" for no name.
export function twoLetters(name) {
  const letters = Array.from(String(name ?? '').replace(/\p{Cf}/gu, '').trim()).slice(0, 2).join('');
  return letters ? letters.toUpperCase() : '?';
}

// Drops one leading "@" after trimming, as people type usernames.
export function cleanHandle(value) {
  const text = String(value ?? '').trim();
  return text.startsWith('@') ? text.slice(1) : text;
}

// Presence values in menu order, with their labels, menu glyphs and the
// label the friends filter uses.
export const PRESENCE = [
  { value: 'available', label: 'Online', glyph: '●', filterLabel: 'Set to online' },
  { value: 'away', label: 'Idle', glyph: '◕', filterLabel: 'Idle' },
  { value: 'busy', label: 'Do not disturb', glyph: '⊖', filterLabel: 'Do not disturb' },
  { value: 'invisible', label: 'Invisible', glyph: '◯', filterLabel: 'Invisible' },
];

export const presenceOf = (value) => PRESENCE.find((entry) => entry.value === value) || null;

// A friend who chose nothing counts as invisible.
export const friendPresence = (value) => presenceOf(value)?.value ?? 'invisible';

// Whether a refresh of the friends data goes out now.
export const FRESH_FOR_MS = 15000;
export function shouldLoad({ signedIn, inFlight, force, lastLoad, now }) {
  if (!signedIn || inFlight) return false;
  return force || now - lastLoad >= FRESH_FOR_MS;
}

// The account pop-over above its trigger's rectangle.
export function popoverPlacement(rect, innerWidth, innerHeight) {
  const width = Math.min(318, innerWidth - 24);
  return {
    width,
    left: Math.max(12, Math.min(rect.left, innerWidth - width - 12)),
    bottom: Math.max(12, innerHeight - rect.top + 8),
    maxHeight: Math.max(140, rect.top - 22),
  };
}

// The quick picker under the + button's rectangle.
export function pickerPlacement(rect, innerWidth, innerHeight) {
  const width = Math.min(334, innerWidth - 20);
  const top = Math.max(10, Math.min(rect.bottom + 8, innerHeight - 225));
  return {
    width,
    left: Math.max(10, Math.min(rect.left - 16, innerWidth - width - 10)),
    top,
    maxHeight: Math.max(170, innerHeight - top - 10),
  };
}

// The people search's query: the term trimmed, one leading "@" dropped.
export const discoveryQuery = (term) => cleanHandle(term);

const serversText = (count) => `${count} shared server${count === 1 ? '' : 's'}`;

// What the people search says of a person's relation to the user.
export function relationText(person) {
  if (person.relationship === 'friend') return 'Friends';
  if (person.relationship === 'incoming') return 'Request received';
  if (person.relationship === 'outgoing') return 'Request sent';
  return person.shared_servers > 0 ? serversText(person.shared_servers) : 'Velmo member';
}

export const sharedChip = (count) => (count > 0 ? `♧ ${serversText(count)}` : null);

// The picker's and the filter's match: name and handle, lower-cased.
export const searchText = (person) => `${person.display_name ?? ''} ${person.handle ?? ''}`.toLowerCase();
