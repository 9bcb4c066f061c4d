// Rules of the member panel that need no page: the stored preference, the
// count, the search filter, the groups and the role badge.

export const PREFERENCE_KEY = 'velmo-server-members-visible';
export const WIDE_MIN_PX = 1100;

// "true" / "false", anything else (or unreadable storage) is no preference.
export function readPreference(storage) {
  try {
    const value = storage.getItem(PREFERENCE_KEY);
    if (value === 'true') return true;
    if (value === 'false') return false;
  } catch {
    // Unreadable storage counts as no preference.
  }
  return null;
}

export const wantedOpen = (preference, windowWidth) => (preference === null ? windowWidth >= WIDE_MIN_PX : preference);

export function countLabel(total, truncated) {
  if (!total) return '';
  return `(${total}${truncated ? '+' : ''})`;
}

const lower = (value) => String(value ?? '').toLocaleLowerCase();

export function matchesSearch(member, search) {
  const needle = lower(String(search ?? '').trim());
  if (!needle) return true;
  return [member.display_name, member.handle, member.role_names].some((field) => lower(field).includes(needle));
}

const byName = (a, b) => String(a.display_name ?? '').localeCompare(String(b.display_name ?? ''));
const isStaff = (member) => member.role === 'owner' || member.role === 'admin';

// Owner first, then administrators, each by name; everyone else by name.
export function memberGroups(members) {
  const staff = members.filter(isStaff).sort((a, b) => (a.role === b.role ? byName(a, b) : a.role === 'owner' ? -1 : 1));
  const rest = members.filter((member) => !isStaff(member)).sort(byName);
  return [
    { label: 'Owner & administrators', members: staff },
    { label: 'Members', members: rest },
  ].filter((group) => group.members.length > 0);
}

export function roleBadge(member) {
  if (member.role === 'owner') return { text: 'Owner', owner: true };
  if (member.role === 'admin') return { text: 'Admin', owner: false };
  const first = String(member.role_names ?? '').split(',')[0].trim();
  return first ? { text: first, owner: false } : null;
}

export function avatarLetters(name) {
  const letters = Array.from(String(name ?? '')).slice(0, 2).join('').toUpperCase();
  return letters || '?';
}
