// A server's roles and their hierarchy: roles with a position and a bit mask,
// the roles and system role of each member, and per-channel overrides. Every
// refusal is a 403 (a 401 would sign the acting user out): nobody touches a
// role or member at or above their own rank, and nobody adds or removes a bit
// they do not hold themselves.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { spaceAccess, requirePermission, managedTargetBits, memberRoles, rankOf, PERMISSION_BITS, OWNER_RANK, TARGET_TABLES } from './access.js';
import { recordAudit } from './audit.js';

const ALL_BITS = Object.values(PERMISSION_BITS).reduce((a, b) => a | b, 0);
const COLOR = /^#[0-9a-fA-F]{6}$/;
const MANAGE_ROLES = 'Role management permission required';
const MANAGE_CHANNELS = 'Channel management permission required';
const ROLE_AT_OR_ABOVE = 'That role sits at or above your rank';

const refuse = (message) => new HttpError(403, message);

function bitMask(value, label) {
  if (!Number.isInteger(value) || value < 0 || (value & ~ALL_BITS) !== 0) throw check.bad(`${label} must be a mask of known permissions`);
  return value;
}

// Bits that change must all be among the `held` ones: the actor's own, or
// for a channel's overrides their own in that channel.
function requireOwnBits(held, changed) {
  if (changed & ~held) throw refuse('You can only grant or remove permissions you hold');
}

function roleFields(body, access, current = null) {
  const name = check.text(body.name ?? current?.name, 'Role name', { min: 1, max: 40 });
  const color = body.color === undefined && current ? current.color : check.text(body.color, 'Role color', { min: 7, max: 7 });
  if (!COLOR.test(color)) throw check.bad('Role color must be a colour such as #278577');
  const position = body.position === undefined && current ? current.position : body.position;
  if (!Number.isInteger(position) || position < 1 || position > 999) throw check.bad('Hierarchy position must be a whole number from 1 to 999');
  if (position >= access.rank) throw refuse('A role must sit below your own rank');
  const permissions = body.permissions === undefined && current ? current.permissions : bitMask(body.permissions, 'permissions');
  return { name, color, position, permissions };
}

// A member's standing for hierarchy checks, or 404.
export function memberOf(store, spaceId, userId) {
  const row = store.get('SELECT user_id, role FROM space_members WHERE space_id = ? AND user_id = ?', spaceId, String(userId));
  if (!row) throw new HttpError(404, 'Member not found');
  return { ...row, rank: rankOf(row.role, memberRoles(store, spaceId, row.user_id).map((r) => r.position)) };
}

// Nobody acts on themselves, the owner, or anyone of equal or higher rank.
export function requireBelow(access, target) {
  if (target.user_id === access.userId) throw refuse('You cannot do this to yourself');
  if (target.role === 'owner' || target.rank >= OWNER_RANK) throw refuse('Nobody can do this to the server owner');
  if (target.rank >= access.rank) throw refuse('That member ranks at or above you');
}

function checkedSystemRole(access, target, value) {
  if (access.role !== 'owner') throw refuse('Only the server owner can change administrator access');
  const systemRole = check.oneOf(value, 'systemRole', ['admin', 'member']);
  requireBelow(access, target);
  return systemRole;
}

// The roles that a new `roleIds` list adds or takes away, each one the actor
// may hand out: below their rank and carrying only bits they hold.
function checkedRoleChange(store, access, target, roleIds) {
  requirePermission(access, 'manageRoles', MANAGE_ROLES);
  requireBelow(access, target);
  if (!Array.isArray(roleIds) || !roleIds.every((id) => typeof id === 'string')) throw check.bad('roleIds must be a list of role ids');
  const wanted = new Set(roleIds);
  const roles = store.all('SELECT * FROM space_roles WHERE space_id = ?', access.space.id);
  if ([...wanted].some((id) => !roles.some((r) => r.id === id))) throw new HttpError(404, 'Role not found');
  const held = new Set(memberRoles(store, access.space.id, target.user_id).map((r) => r.id));
  const changed = roles.filter((r) => wanted.has(r.id) !== held.has(r.id));
  for (const role of changed) {
    if (role.position >= access.rank) throw refuse(ROLE_AT_OR_ABOVE);
    requireOwnBits(access.bits, role.permissions);
  }
  return { wanted, changed, names: roles.filter((r) => wanted.has(r.id)).map((r) => r.name) };
}

export function addRole(store, spaceId, { name, color, position, permissions }) {
  const id = newId();
  store.run('INSERT INTO space_roles (id, space_id, name, color, position, permissions, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    id, spaceId, name, color, position, permissions, now());
  return id;
}

export function register(router, { store, chat, voice }) {
  const recheck = (spaceId) => { chat.recheck({ spaceId }); voice.recheck({ spaceId }); };
  const managed = (params, user) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageRoles', MANAGE_ROLES);
    return access;
  };
  const roleOf = (access, roleId) => {
    const role = store.get('SELECT * FROM space_roles WHERE id = ? AND space_id = ?', roleId, access.space.id);
    if (!role) throw new HttpError(404, 'Role not found');
    if (role.position >= access.rank) throw refuse(ROLE_AT_OR_ABOVE);
    return role;
  };

  router.add('POST', '/v1/spaces/:id/roles', ({ params, body, user }) => {
    const access = managed(params, user);
    const fields = roleFields(body, access);
    requireOwnBits(access.bits, fields.permissions);
    const id = addRole(store, access.space.id, fields);
    recordAudit(store, access, 'role.create', id, { name: fields.name, position: fields.position, permissions: fields.permissions });
    return { role: { id, ...fields } };
  });

  router.add('PATCH', '/v1/spaces/:id/roles/:roleId', ({ params, body, user }) => {
    const access = managed(params, user);
    const role = roleOf(access, params.roleId);
    const fields = roleFields(body, access, role);
    // Only what changes counts: a bit the actor lacks may stay as it was.
    requireOwnBits(access.bits, role.permissions ^ fields.permissions);
    store.run('UPDATE space_roles SET name = ?, color = ?, position = ?, permissions = ? WHERE id = ?',
      fields.name, fields.color, fields.position, fields.permissions, role.id);
    recordAudit(store, access, 'role.update', role.id, { name: fields.name, position: fields.position, permissions: fields.permissions });
    recheck(access.space.id);
    return { ok: true };
  });

  router.add('DELETE', '/v1/spaces/:id/roles/:roleId', ({ params, body, user }) => {
    const access = managed(params, user);
    const role = roleOf(access, params.roleId);
    // Deleting strips every bit of the role from its holders: the same change an edit may make.
    requireOwnBits(access.bits, role.permissions);
    if (body.confirm !== role.name) throw check.bad('The confirmation does not match');
    store.tx(() => {
      store.run('DELETE FROM channel_overrides WHERE space_id = ? AND role_id = ?', access.space.id, role.id);
      store.run('DELETE FROM space_roles WHERE id = ?', role.id);
      recordAudit(store, access, 'role.delete', role.id, { name: role.name });
    });
    recheck(access.space.id);
    return { ok: true };
  });

  // `roleIds` replaces the member's roles; `systemRole` is the owner's alone.
  // Both parts are checked before either is applied, so a refused request
  // changes nothing.
  router.add('PATCH', '/v1/spaces/:id/members/:userId', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    const target = memberOf(store, access.space.id, params.userId);
    if (body.systemRole === undefined && body.roleIds === undefined) throw check.bad('Send roleIds or systemRole');
    const systemRole = body.systemRole === undefined ? null : checkedSystemRole(access, target, body.systemRole);
    const roles = body.roleIds === undefined ? null : checkedRoleChange(store, access, target, body.roleIds);
    store.tx(() => {
      if (systemRole) {
        store.run('UPDATE space_members SET role = ? WHERE space_id = ? AND user_id = ?', systemRole, access.space.id, target.user_id);
        recordAudit(store, access, 'member.system_role', target.user_id, { role: systemRole });
      }
      if (roles) {
        for (const role of roles.changed) {
          if (roles.wanted.has(role.id)) store.run('INSERT INTO member_roles (space_id, user_id, role_id) VALUES (?, ?, ?)', access.space.id, target.user_id, role.id);
          else store.run('DELETE FROM member_roles WHERE role_id = ? AND user_id = ?', role.id, target.user_id);
        }
        recordAudit(store, access, 'member.roles', target.user_id, { roles: roles.names });
      }
    });
    recheck(access.space.id);
    return { ok: true };
  });

  // Overrides of one text channel ('channel') or voice room ('voice').
  for (const [kind, segment] of [['channel', 'channels'], ['voice', 'voice-rooms']]) {
    // Reached from the channel list, so it is the channel managers' right; it
    // must also hold in the entry itself, whose overrides can take it away.
    // `bits` are the actor's rights there.
    const targetOf = (params, user) => {
      const access = spaceAccess(store, params.id, user);
      requirePermission(access, 'manageChannels', MANAGE_CHANNELS);
      const target = store.get(`SELECT id, name FROM ${TARGET_TABLES[kind]} WHERE id = ? AND space_id = ?`, params.targetId, access.space.id);
      if (!target) throw new HttpError(404, kind === 'channel' ? 'Channel not found' : 'Voice room not found');
      const bits = managedTargetBits(store, access, kind, target.id);
      return { access, target, bits };
    };

    router.add('GET', `/v1/spaces/:id/${segment}/:targetId/permissions`, ({ params, user }) => {
      const { target } = targetOf(params, user);
      const overrides = store.all('SELECT role_id, allow_bits, deny_bits FROM channel_overrides WHERE target_kind = ? AND target_id = ? ORDER BY role_id', kind, target.id);
      return { overrides };
    });

    // Replaces one role's masks on this entry; 0 and 0 removes the override.
    router.add('PATCH', `/v1/spaces/:id/${segment}/:targetId/permissions`, ({ params, body, user }) => {
      const { access, target, bits } = targetOf(params, user);
      const roleId = check.text(body.roleId, 'roleId', { min: 1, max: 100 });
      // @everyone counts as the lowest role, below any position.
      if (roleId === 'everyone') {
        if (access.rank <= 0) throw refuse(ROLE_AT_OR_ABOVE);
      } else {
        roleOf(access, roleId);
      }
      const allow = bitMask(body.allow, 'allow');
      const deny = bitMask(body.deny, 'deny');
      const before = store.get('SELECT allow_bits, deny_bits FROM channel_overrides WHERE target_kind = ? AND target_id = ? AND role_id = ?', kind, target.id, roleId)
        || { allow_bits: 0, deny_bits: 0 };
      requireOwnBits(bits, (before.allow_bits ^ allow) | (before.deny_bits ^ deny));
      store.tx(() => {
        if (allow === 0 && deny === 0) {
          store.run('DELETE FROM channel_overrides WHERE target_kind = ? AND target_id = ? AND role_id = ?', kind, target.id, roleId);
        } else {
          store.run(`INSERT INTO channel_overrides (space_id, target_kind, target_id, role_id, allow_bits, deny_bits) VALUES (?, ?, ?, ?, ?, ?)
                     ON CONFLICT (target_kind, target_id, role_id) DO UPDATE SET allow_bits = excluded.allow_bits, deny_bits = excluded.deny_bits`,
          access.space.id, kind, target.id, roleId, allow, deny);
        }
        recordAudit(store, access, `${kind === 'channel' ? 'channel' : 'voice_room'}.permissions`, target.id, { name: target.name, role: roleId, allow, deny });
      });
      recheck(access.space.id);
      return { ok: true };
    });
  }
}
