// Who may do what: server permissions (bits over the eleven keys, with the
// owner and administrator roles holding all of them), group membership, and
// conversations and messages. Every route that touches them goes through here.
import { HttpError } from './router.js';

export const PERMISSION_BITS = {
  view: 1,
  send: 2,
  connect: 4,
  manageChannels: 8,
  manageRoles: 16,
  kick: 32,
  ban: 64,
  manageServer: 128,
  manageInvites: 256,
  viewAudit: 512,
  manageMessages: 1024,
};
const ALL_BITS = Object.values(PERMISSION_BITS).reduce((a, b) => a | b, 0);
export const DEFAULT_MEMBER_BITS = PERMISSION_BITS.view | PERMISSION_BITS.send | PERMISSION_BITS.connect;
const MANAGEMENT_KEYS = ['manageChannels', 'manageRoles', 'kick', 'ban', 'manageServer', 'manageInvites', 'viewAudit', 'manageMessages'];

export const isStaffRole = (role) => role === 'owner' || role === 'admin';

export function bitsFromKeys(keys) {
  let bits = 0;
  for (const key of keys) {
    if (!(key in PERMISSION_BITS)) throw new HttpError(400, `Unknown permission ${key}`);
    bits |= PERMISSION_BITS[key];
  }
  return bits;
}

export function permissionMap(bits) {
  return Object.fromEntries(Object.entries(PERMISSION_BITS).map(([key, bit]) => [key, (bits & bit) !== 0]));
}

// Rank in a server's hierarchy: the system roles sit above every custom role,
// whose positions run 1..999; a member without roles ranks 0.
export const OWNER_RANK = 1000000;
export const ADMIN_RANK = 100000;
export function rankOf(role, positions = []) {
  if (role === 'owner') return OWNER_RANK;
  if (role === 'admin') return ADMIN_RANK;
  return Math.max(0, ...positions);
}

const canWith = (bits) => (key) => (bits & PERMISSION_BITS[key]) !== 0;

// The custom roles a member holds, highest first.
export function memberRoles(store, spaceId, userId) {
  return store.all(
    `SELECT r.id, r.name, r.position, r.permissions FROM member_roles mr JOIN space_roles r ON r.id = mr.role_id
      WHERE mr.space_id = ? AND mr.user_id = ? ORDER BY r.position DESC, r.created_at, r.id`,
    spaceId, userId,
  );
}

// The viewer's standing in a server, or a 404/403 refusal. Owners and
// administrators hold every key; anyone else holds @everyone's bits and
// those of their roles.
export function spaceAccess(store, spaceId, user) {
  const space = store.get('SELECT * FROM spaces WHERE id = ?', spaceId);
  if (!space) throw new HttpError(404, 'Server not found');
  const member = store.get('SELECT role FROM space_members WHERE space_id = ? AND user_id = ?', spaceId, user.id);
  if (!member) throw new HttpError(403, 'You are not a member of this server');
  const roles = memberRoles(store, spaceId, user.id);
  const bits = isStaffRole(member.role) ? ALL_BITS : roles.reduce((all, r) => all | r.permissions, space.everyone_bits);
  return {
    space, userId: user.id, role: member.role, bits, can: canWith(bits),
    roleIds: roles.map((r) => r.id),
    rank: rankOf(member.role, roles.map((r) => r.position)),
  };
}

// The viewer's bits in one text channel ('channel') or voice room ('voice'):
// the @everyone override (deny, then allow), then the denies of the viewer's
// roles, then their allows. Owners and administrators pass around all of it.
// Without `view` nothing else counts.
export function targetBits(store, access, kind, targetId) {
  if (isStaffRole(access.role)) return access.bits;
  const overrides = store.all('SELECT role_id, allow_bits, deny_bits FROM channel_overrides WHERE target_kind = ? AND target_id = ?', kind, targetId);
  let bits = access.bits;
  const everyone = overrides.find((o) => o.role_id === 'everyone');
  if (everyone) bits = (bits & ~everyone.deny_bits) | everyone.allow_bits;
  const held = overrides.filter((o) => access.roleIds.includes(o.role_id));
  bits &= ~held.reduce((all, o) => all | o.deny_bits, 0);
  bits |= held.reduce((all, o) => all | o.allow_bits, 0);
  return (bits & PERMISSION_BITS.view) ? bits : 0;
}

const UNMANAGED_TARGET = { channel: 'You cannot manage this channel', voice: 'You cannot manage this voice room' };

// The viewer's bits in one channel or voice room, refused with 403 unless
// they include `manageChannels` there: the entry's overrides can take the
// server-wide right away.
export function managedTargetBits(store, access, kind, targetId) {
  const bits = targetBits(store, access, kind, targetId);
  if (!(bits & PERMISSION_BITS.manageChannels)) throw new HttpError(403, UNMANAGED_TARGET[kind]);
  return bits;
}

// The entries of `rows` (channels or voice rooms, by `kind`) that the viewer
// may see, each as {row, can}. Every list of a server's channels or rooms
// leaves the others out, the settings snapshot included.
export function visibleTargets(store, access, kind, rows) {
  if (!access.can('view')) return [];
  return rows.flatMap((row) => {
    const bits = targetBits(store, access, kind, row.id);
    return bits & PERMISSION_BITS.view ? [{ row, can: canWith(bits) }] : [];
  });
}

// The table of each kind of entry a category holds: text channels and voice rooms.
export const TARGET_TABLES = { channel: 'channels', voice: 'voice_rooms' };

// The categories of `rows` that the viewer may see into: one whose channels
// and voice rooms are all hidden from them would only name what they cannot
// see, so it is left out like its entries. An empty one stays, so those who
// manage channels can fill it.
export function visibleCategories(store, access, rows) {
  const held = new Set();
  const seen = new Set();
  for (const [kind, table] of Object.entries(TARGET_TABLES)) {
    const entries = store.all(`SELECT id, category_id FROM ${table} WHERE space_id = ?`, access.space.id);
    for (const entry of entries) held.add(entry.category_id);
    for (const { row } of visibleTargets(store, access, kind, entries)) seen.add(row.category_id);
  }
  return rows.filter((row) => seen.has(row.id) || !held.has(row.id));
}

// A member's effective rights in one voice room of a server: what the room
// lets them do (`can(key)`), or a 404/403 refusal.
export function voiceRoomAccess(store, roomId, user) {
  const room = store.get('SELECT id, space_id, name FROM voice_rooms WHERE id = ?', roomId);
  if (!room) throw new HttpError(404, 'Voice room not found');
  const access = spaceAccess(store, room.space_id, user);
  return { room, spaceId: room.space_id, can: canWith(targetBits(store, access, 'voice', room.id)) };
}

export function requirePermission(access, key, message) {
  if (!access.can(key)) throw new HttpError(403, message);
}

// The viewer's standing as the settings console reads it.
export const actorRecord = (access) => ({
  permissions: permissionMap(access.bits),
  rank: access.rank,
  bits: access.bits,
  owner: access.role === 'owner',
  role: access.role,
});

export const canManageSpace = (access) => MANAGEMENT_KEYS.some((key) => access.can(key));

// SQL condition: a block, in either direction, between the two people the
// SQL expressions `selfSql` and `otherSql` name.
export const blockedBetweenSql = (selfSql, otherSql) =>
  `EXISTS (SELECT 1 FROM user_blocks b WHERE (b.blocker_id = ${selfSql} AND b.blocked_id = ${otherSql}) OR (b.blocker_id = ${otherSql} AND b.blocked_id = ${selfSql}))`;

// A block in either direction ends all contact between two people. The
// blocker is told why; the blocked person gets only `refusal`, which must say
// no more than a refusal for any other reason would.
export function refuseIfBlocked(store, selfId, other, refusal) {
  const block = store.get(
    'SELECT blocker_id FROM user_blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)',
    selfId, other.id, other.id, selfId,
  );
  if (!block) return;
  throw new HttpError(403, block.blocker_id === selfId ? `You blocked @${other.handle}. Unblock them first.` : refusal);
}

// Whether either person of a direct conversation has blocked the other.
export function directBlocked(store, groupId, userId) {
  return Boolean(store.get(
    `SELECT 1 FROM group_members me JOIN group_members om ON om.group_id = me.group_id AND om.user_id <> me.user_id
      WHERE me.group_id = ? AND me.user_id = ? AND ${blockedBetweenSql('me.user_id', 'om.user_id')}`,
    groupId, userId,
  ));
}

// The viewer's membership of a group chat or direct conversation, or a 404/403 refusal.
export function groupAccess(store, groupId, user) {
  const group = store.get('SELECT * FROM groups WHERE id = ?', groupId);
  if (!group) throw new HttpError(404, 'Conversation not found');
  const member = store.get('SELECT role FROM group_members WHERE group_id = ? AND user_id = ?', groupId, user.id);
  if (!member) throw new HttpError(403, 'You are not a member of this conversation');
  if (group.is_direct && directBlocked(store, groupId, user.id)) throw new HttpError(403, 'This conversation is not available');
  return { group, role: member.role };
}

// What the viewer may do in a text channel or group conversation; refuses
// with 404 or 403. `spaceId` is the channel's server (null for groups).
export function roomAccess(store, type, id, user) {
  if (type === 'channel') {
    const channel = store.get('SELECT id, space_id FROM channels WHERE id = ?', id);
    if (!channel) throw new HttpError(404, 'Conversation not found');
    const can = canWith(targetBits(store, spaceAccess(store, channel.space_id, user), 'channel', channel.id));
    if (!can('view')) throw new HttpError(403, 'You cannot view this channel');
    return { canSend: can('send'), canModerate: can('manageMessages'), spaceId: channel.space_id };
  }
  if (type === 'group') {
    const access = groupAccess(store, id, user);
    return { canSend: true, canModerate: !access.group.is_direct && isStaffRole(access.role), spaceId: null };
  }
  throw new HttpError(400, 'type must be channel or group');
}

// A message and the viewer's rights in its conversation, or 404/403.
export function messageForViewer(store, messageId, user) {
  const row = store.get('SELECT * FROM messages WHERE id = ?', messageId);
  if (!row) throw new HttpError(404, 'Message not found');
  return { row, rights: roomAccess(store, row.room_type, row.room_id, user) };
}
