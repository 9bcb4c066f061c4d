// Servers ("spaces"): the viewer's list, creation from a template, adding a
// member by handle, and the text channels of a server.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { findUser } from './records.js';
import { spaceAccess, requirePermission, canManageSpace, permissionMap, DEFAULT_MEMBER_BITS } from './access.js';
import { SERVER_TEMPLATES } from './templates.js';
import { checkIconDataUrl } from './images.js';

const ICON_MAX_BYTES = 65536;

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

function addCategory(store, spaceId, name) {
  const id = newId();
  store.run('INSERT INTO categories (id, space_id, name, position) VALUES (?, ?, ?, ?)', id, spaceId, name, nextPosition(store, 'categories', spaceId));
  return id;
}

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
    for (const room of group.voiceRooms || []) {
      store.run('INSERT INTO voice_rooms (id, space_id, category_id, name, position) VALUES (?, ?, ?, ?, ?)',
        newId(), id, categoryId, room, nextPosition(store, 'voice_rooms', id));
    }
  }
  return id;
}

// Adds a member unless already there; tells whether it did.
export function addSpaceMember(store, spaceId, userId, role = 'member') {
  return store.run('INSERT OR IGNORE INTO space_members (space_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)', spaceId, userId, role, now()).changes === 1;
}

// Removes a member other than the owner; tells whether it did.
export function removeSpaceMember(store, spaceId, userId) {
  return store.run("DELETE FROM space_members WHERE space_id = ? AND user_id = ? AND role <> 'owner'", spaceId, userId).changes === 1;
}

function channelRecords(store, access) {
  const canSend = access.can('send');
  return store.all(
    `SELECT c.id, c.name, c.topic, COALESCE(cat.name, '') AS category_name
       FROM channels c LEFT JOIN categories cat ON cat.id = c.category_id
      WHERE c.space_id = ? ORDER BY COALESCE(cat.position, -1), c.position`,
    access.space.id,
  ).map((c) => ({ ...c, can_send: canSend }));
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
  }, { bodyLimit: 256 * 1024 });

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
    let categoryId = null;
    if (body.categoryId !== undefined && body.categoryId !== null) {
      const category = store.get('SELECT id FROM categories WHERE id = ? AND space_id = ?', String(body.categoryId), access.space.id);
      if (!category) throw new HttpError(404, 'Category not found');
      categoryId = category.id;
    }
    const id = addChannel(store, access.space.id, { name, topic, categoryId });
    return { channel: channelRecords(store, access).find((c) => c.id === id) };
  });

  router.add('POST', '/v1/spaces/:id/invite', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageInvites', 'Only server owners, administrators and invite managers can add members');
    const invitee = findUser(store, 'handle', check.handle(body.handle, { allowAt: true }));
    if (!invitee) throw new HttpError(404, 'No Velmo member uses that handle');
    if (!addSpaceMember(store, access.space.id, invitee.id)) throw new HttpError(409, `@${invitee.handle} is already a member`);
    return { ok: true };
  });
}
