// Servers ("spaces"): the viewer's list, creation from a template, adding a
// member by handle, and the text channels of a server.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { findUser, revSql } from './records.js';
import {
  spaceAccess, requirePermission, canManageSpace, permissionMap, visibleTargets, visibleCategories, memberRoles, refuseIfBlocked, DEFAULT_MEMBER_BITS,
} from './access.js';
import { recordAudit } from './audit.js';
import { SERVER_TEMPLATES } from './templates.js';
import { checkIconDataUrl } from './images.js';

const ICON_MAX_BYTES = 65536;
// A data address of a 64 KiB icon is about 87 KB; creation and settings both take it.
const ICON_BODY_LIMIT = 256 * 1024;
// The member list answers at most this many; `truncated` tells the rest exist.
const MEMBER_LIST_CAP = 1000;

export function spaceRecord(access) {
  const { space } = access;
  return {
    id: space.id,
    name: space.name,
    kind: space.kind,
    description: space.description,
    icon_data: space.icon_data,
    default_notifications: space.default_notifications,
    role: access.role,
    permissions: permissionMap(access.bits),
    can_manage: canManageSpace(access),
  };
}

// Channel names are lower case words joined by "-", as the client types them.
export const channelName = (value) => {
  const name = check.text(value, 'Channel name', { min: 1, max: 36 }).toLowerCase().replace(/[^a-z0-9-]/g, '-');
  if (!/[a-z0-9]/.test(name)) throw check.bad('Channel name needs a letter or digit');
  return name;
};

function nextPosition(store, table, spaceId) {
  return store.get(`SELECT COALESCE(MAX(position), -1) + 1 AS p FROM ${table} WHERE space_id = ?`, spaceId).p;
}

export function addChannel(store, spaceId, { name, topic = '', categoryId = null }) {
  const id = newId();
  store.run('INSERT INTO channels (id, space_id, category_id, name, topic, position, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    id, spaceId, categoryId, name, topic, nextPosition(store, 'channels', spaceId), now());
  return id;
}

export function addCategory(store, spaceId, name) {
  const id = newId();
  store.run('INSERT INTO categories (id, space_id, name, position) VALUES (?, ?, ?, ?)', id, spaceId, name, nextPosition(store, 'categories', spaceId));
  return id;
}

export function addVoiceRoom(store, spaceId, name, categoryId = null) {
  const id = newId();
  store.run('INSERT INTO voice_rooms (id, space_id, category_id, name, position) VALUES (?, ?, ?, ?, ?)',
    id, spaceId, categoryId, name, nextPosition(store, 'voice_rooms', spaceId));
  return id;
}

// A category of the server that the viewer may see into, or 404.
export function visibleCategory(store, access, id) {
  const row = store.get('SELECT * FROM categories WHERE id = ? AND space_id = ?', String(id), access.space.id);
  if (!row || visibleCategories(store, access, [row]).length === 0) throw new HttpError(404, 'Category not found');
  return row;
}

// The `categoryId` of a request: null, absent or "" for none.
export const categoryIdOf = (store, access, value) =>
  (value === undefined || value === null || value === '' ? null : visibleCategory(store, access, value).id);

// Writes a whole server: the row, its owner and its categories, channels and
// voice rooms. Callers run it inside a transaction.
export function createSpace(store, ownerId, fields) {
  const id = newId();
  const t = now();
  store.run(
    `INSERT INTO spaces (id, name, kind, description, icon_data, default_notifications, everyone_bits, owner_id, creation_key, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    id, fields.name, fields.kind || 'team', fields.description || '', fields.icon || '', fields.defaultNotifications || 'all',
    fields.everyoneBits ?? DEFAULT_MEMBER_BITS, ownerId, fields.creationKey || null, t,
  );
  store.run('INSERT INTO space_members (space_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)', id, ownerId, 'owner', t);
  for (const group of fields.groups || []) {
    const categoryId = group.category ? addCategory(store, id, group.category) : null;
    for (const channel of group.channels || []) addChannel(store, id, { ...channel, categoryId });
    for (const room of group.voiceRooms || []) addVoiceRoom(store, id, room, categoryId);
  }
  return id;
}

// Adds a member unless already there; tells whether it did.
export function addSpaceMember(store, spaceId, userId, role = 'member') {
  return store.run('INSERT OR IGNORE INTO space_members (space_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)', spaceId, userId, role, now()).changes === 1;
}

export const isBanned = (store, spaceId, userId) => Boolean(store.get('SELECT 1 FROM space_bans WHERE space_id = ? AND user_id = ?', spaceId, userId));

// Removes a member other than the owner; tells whether it did.
export function removeSpaceMember(store, spaceId, userId) {
  return store.run("DELETE FROM space_members WHERE space_id = ? AND user_id = ? AND role <> 'owner'", spaceId, userId).changes === 1;
}

// The channels the viewer may see, each with whether they may write there.
function channelRecords(store, access) {
  const rows = store.all(
    `SELECT c.id, c.name, c.topic, COALESCE(cat.name, '') AS category_name
       FROM channels c LEFT JOIN categories cat ON cat.id = c.category_id
      WHERE c.space_id = ? ORDER BY COALESCE(cat.position, -1), c.position`,
    access.space.id,
  );
  return visibleTargets(store, access, 'channel', rows).map(({ row, can }) => ({ ...row, can_send: can('send') }));
}

function wizardFields(body) {
  const templateKey = body.template === undefined ? 'custom' : check.oneOf(body.template, 'Template', Object.keys(SERVER_TEMPLATES));
  const audience = body.audience === undefined ? 'skip' : check.oneOf(body.audience, 'Audience', ['friends', 'community', 'skip']);
  const social = audience === 'skip' ? ['gaming', 'friends', 'community'].includes(templateKey) : true;
  return {
    name: check.text(body.name, 'Server name', { min: 2, max: 60 }),
    icon: checkIconDataUrl(body.icon, ICON_MAX_BYTES),
    kind: social ? 'gaming' : 'team',
    defaultNotifications: audience === 'community' ? 'mentions' : 'all',
    groups: SERVER_TEMPLATES[templateKey].groups.map(([category, channels, voiceRooms]) => ({
      category, channels: channels.map((name) => ({ name })), voiceRooms,
    })),
  };
}

export function register(router, { store }) {
  router.add('GET', '/v1/spaces', ({ user }) => {
    const rows = store.all('SELECT space_id FROM space_members WHERE user_id = ? ORDER BY joined_at, space_id', user.id);
    return { spaces: rows.map((r) => spaceRecord(spaceAccess(store, r.space_id, user))) };
  });

  router.add('GET', '/v1/server-templates', () => ({ templates: SERVER_TEMPLATES }));

  router.add('POST', '/v1/spaces', ({ body, user }) => {
    const creationKey = body.creationKey === undefined ? null : check.text(body.creationKey, 'creationKey', { min: 1, max: 100 });
    const fields = wizardFields(body);
    const spaceId = store.tx(() => {
      // A retried creation answers with the server made the first time.
      const earlier = creationKey && store.get('SELECT id FROM spaces WHERE owner_id = ? AND creation_key = ?', user.id, creationKey);
      return earlier ? earlier.id : createSpace(store, user.id, { ...fields, creationKey });
    });
    return { space: spaceRecord(spaceAccess(store, spaceId, user)) };
  }, { bodyLimit: ICON_BODY_LIMIT });

  // Server settings: an absent field stays as it is; `icon` "" removes the icon.
  router.add('PATCH', '/v1/spaces/:id', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageServer', 'Server management permission required');
    const { space } = access;
    const next = {
      name: body.name === undefined ? space.name : check.text(body.name, 'Server name', { min: 2, max: 60 }),
      description: body.description === undefined ? space.description : check.text(body.description, 'Description', { max: 300 }),
      notifications: body.defaultNotifications === undefined ? space.default_notifications
        : check.oneOf(body.defaultNotifications, 'Default notifications', ['all', 'mentions']),
      icon: body.icon === undefined ? space.icon_data : checkIconDataUrl(body.icon, ICON_MAX_BYTES),
    };
    store.run('UPDATE spaces SET name = ?, description = ?, default_notifications = ?, icon_data = ? WHERE id = ?',
      next.name, next.description, next.notifications, next.icon, space.id);
    recordAudit(store, access, 'server.update', space.id, { name: next.name });
    return { space: spaceRecord(spaceAccess(store, space.id, user)) };
  }, { bodyLimit: ICON_BODY_LIMIT });

  router.add('GET', '/v1/spaces/:id/members', ({ params, user }) => {
    const access = spaceAccess(store, params.id, user);
    const count = store.get('SELECT COUNT(*) AS n FROM space_members WHERE space_id = ?', access.space.id).n;
    const members = store.all(
      `SELECT u.id, u.display_name, u.handle, sm.role, ${revSql('user', 'u.id', 'avatar')} AS avatar_rev
         FROM space_members sm JOIN users u ON u.id = sm.user_id
        WHERE sm.space_id = ?
        ORDER BY CASE sm.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 ELSE 2 END, u.display_name, u.id
        LIMIT ?`,
      access.space.id, MEMBER_LIST_CAP,
    ).map((m) => ({ ...m, role_names: memberRoles(store, access.space.id, m.id).map((r) => r.name).join(', ') }));
    return { members, count, truncated: members.length < count };
  });

  router.add('GET', '/v1/spaces/:id/channels', ({ params, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'view', 'You cannot view this server\u2019s channels');
    return { channels: channelRecords(store, access) };
  });

  router.add('POST', '/v1/spaces/:id/channels', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageChannels', 'Channel management permission required');
    const name = channelName(body.name);
    const topic = check.text(body.topic, 'Topic', { max: 240 });
    const id = addChannel(store, access.space.id, { name, topic, categoryId: categoryIdOf(store, access, body.categoryId) });
    recordAudit(store, access, 'channel.create', id, { name });
    return { channel: channelRecords(store, access).find((c) => c.id === id) };
  });

  router.add('POST', '/v1/spaces/:id/invite', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageInvites', 'Only server owners, administrators and invite managers can add members');
    const invitee = findUser(store, 'handle', check.handle(body.handle, { allowAt: true }));
    if (!invitee) throw new HttpError(404, 'No Velmo member uses that handle');
    if (isBanned(store, access.space.id, invitee.id)) throw new HttpError(403, `@${invitee.handle} is banned from this server`);
    // Nobody asks the invitee, so a block either way stops the add as it stops a group add.
    refuseIfBlocked(store, user.id, invitee, `You cannot add @${invitee.handle} to this server`);
    if (!addSpaceMember(store, access.space.id, invitee.id)) throw new HttpError(409, `@${invitee.handle} is already a member`);
    recordAudit(store, access, 'member.add', invitee.id, { name: invitee.handle });
    return { ok: true };
  });
}
