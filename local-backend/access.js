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

// The viewer's standing in a server, or a 404/403 refusal.
export function spaceAccess(store, spaceId, user) {
  const space = store.get('SELECT * FROM spaces WHERE id = ?', spaceId);
  if (!space) throw new HttpError(404, 'Server not found');
  const member = store.get('SELECT role FROM space_members WHERE space_id = ? AND user_id = ?', spaceId, user.id);
  if (!member) throw new HttpError(403, 'You are not a member of this server');
  const bits = isStaffRole(member.role) ? ALL_BITS : space.everyone_bits;
  return { space, role: member.role, bits, can: (key) => (bits & PERMISSION_BITS[key]) !== 0 };
}

// A member's effective rights in one voice room of a server: what the room
// lets them do (`can(key)`), or a 404/403 refusal. Today the server-wide bits
// decide; per-room overrides belong here too, so every voice check agrees.
export function voiceRoomAccess(store, roomId, user) {
  const room = store.get('SELECT id, space_id, name FROM voice_rooms WHERE id = ?', roomId);
  if (!room) throw new HttpError(404, 'Voice room not found');
  const access = spaceAccess(store, room.space_id, user);
  return { room, spaceId: room.space_id, can: access.can };
}

export function requirePermission(access, key, message) {
  if (!access.can(key)) throw new HttpError(403, message);
}

// Rank in a server's hierarchy: the system roles sit above every custom role.
export const OWNER_RANK = 1000000;
export const ADMIN_RANK = 100000;
export function rankOf(role) {
  if (role === 'owner') return OWNER_RANK;
  if (role === 'admin') return ADMIN_RANK;
  return 0;
}

// The viewer's standing as the settings console reads it.
export const actorRecord = (access) => ({
  permissions: permissionMap(access.bits),
  rank: rankOf(access.role),
  bits: access.bits,
  owner: access.role === 'owner',
  role: access.role,
});

export const canManageSpace = (access) => MANAGEMENT_KEYS.some((key) => access.can(key));

// The viewer's membership of a group chat or direct conversation, or a 404/403 refusal.
export function groupAccess(store, groupId, user) {
  const group = store.get('SELECT * FROM groups WHERE id = ?', groupId);
  if (!group) throw new HttpError(404, 'Conversation not found');
  const member = store.get('SELECT role FROM group_members WHERE group_id = ? AND user_id = ?', groupId, user.id);
  if (!member) throw new HttpError(403, 'You are not a member of this conversation');
  return { group, role: member.role };
}

// What the viewer may do in a text channel or group conversation; refuses
// with 404 or 403. `spaceId` is the channel's server (null for groups).
export function roomAccess(store, type, id, user) {
  if (type === 'channel') {
    const channel = store.get('SELECT id, space_id FROM channels WHERE id = ?', id);
    if (!channel) throw new HttpError(404, 'Conversation not found');
    const access = spaceAccess(store, channel.space_id, user);
    if (!access.can('view')) throw new HttpError(403, 'You cannot view this channel');
    return { canSend: access.can('send'), canModerate: access.can('manageMessages'), spaceId: channel.space_id };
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
