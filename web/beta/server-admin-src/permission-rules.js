// Rules of roles, ranks and moderation that need no page. Bits come only
// from the snapshot's `permissionKeys`; the labels are the page's own.

export const PERMISSION_LABELS = {
  view: 'View channels',
  send: 'Send messages & react',
  connect: 'Connect to voice',
  manageChannels: 'Manage channels',
  manageRoles: 'Manage roles',
  kick: 'Kick members',
  ban: 'Ban members',
  manageServer: 'Manage server',
  manageInvites: 'Manage invites',
  viewAudit: 'View audit log',
  manageMessages: 'Manage messages',
};

export const OWNER_RANK = 1000000;
export const ADMIN_RANK = 100000;

const list = (value) => (Array.isArray(value) ? value : []);
const bitsOf = (keys) => Object.entries(keys && typeof keys === 'object' ? keys : {});

// [key, bit, label] in the snapshot's key order; unknown keys get an empty label.
export const permissionEntries = (permissionKeys) => bitsOf(permissionKeys).map(([key, bit]) => [key, Number(bit), PERMISSION_LABELS[key] ?? '']);

export const hasBit = (mask, bit) => (Number(mask) & bit) !== 0;

// "Hierarchy 10 · Kick members, Ban members" (a role without rights ends in " · ").
export function roleSubline(role, permissionKeys) {
  const labels = permissionEntries(permissionKeys).filter(([, bit]) => hasBit(role.permissions, bit)).map(([, , label]) => label);
  return `Hierarchy ${role.position} · ${labels.join(', ')}`;
}

// Bounds of a role position the actor may give; a new role defaults below them.
export const positionBounds = (rank) => ({ min: 1, max: Math.min(999, rank - 1), initial: Math.min(10, rank - 1) });

export function memberRank(member, roles) {
  if (member.role === 'owner') return OWNER_RANK;
  if (member.role === 'admin') return ADMIN_RANK;
  const held = new Set(list(member.role_ids));
  return Math.max(0, ...list(roles).filter((role) => held.has(role.id)).map((role) => Number(role.position) || 0));
}

export const isManageable = (member, actor, roles, userId) => member.id !== userId && memberRank(member, roles) < Number(actor?.rank ?? 0);

// Names of the member's roles known to the snapshot, in the member's order.
export function roleNamesOf(member, roles) {
  const byId = new Map(list(roles).map((role) => [role.id, role.name]));
  return list(member.role_ids).filter((id) => byId.has(id)).map((id) => byId.get(id));
}

// A role the actor cannot hand out or take away: at or above their rank, or
// carrying a bit they lack.
export const roleLocked = (role, actor) => Number(role.position) >= Number(actor?.rank ?? 0) || (Number(role.permissions) & ~Number(actor?.bits ?? 0)) !== 0;

// Kick and ban take the handle with at most one leading "@", case counting.
export const handleMatches = (typed, handle) => String(typed).replace(/^@/, '') === handle;

// The details of an audit event: an object parsed from its JSON text, else {}.
export function auditDetails(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export const auditTitle = (action) => String(action ?? '').split('.').join(' · ');

// What an override editor shows for one key: allow wins over deny.
export function overrideState(override, bit) {
  if (override && hasBit(override.allow_bits, bit)) return 'allow';
  if (override && hasBit(override.deny_bits, bit)) return 'deny';
  return 'inherit';
}

// The masks an override save sends: the shown keys from their selects, every
// other key as the override already had it, so a save never wipes them.
export function overrideMasks(override, shown) {
  const shownBits = shown.reduce((all, { bit }) => all | bit, 0);
  let allow = Number(override?.allow_bits ?? 0) & ~shownBits;
  let deny = Number(override?.deny_bits ?? 0) & ~shownBits;
  for (const { bit, state } of shown) {
    if (state === 'allow') allow |= bit;
    else if (state === 'deny') deny |= bit;
  }
  return { allow, deny };
}
