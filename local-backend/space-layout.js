// A server's layout as its managers arrange it: the settings snapshot, the
// categories, text channels and voice rooms, and their order. Order is one
// sequence per kind over the whole server; grouping comes from category_id.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { revSql } from './records.js';
import { spaceAccess, requirePermission, actorRecord, memberRoles, visibleTargets, visibleCategories, managedTargetBits, PERMISSION_BITS } from './access.js';
import { spaceRecord, addChannel, addCategory, addVoiceRoom, channelName, visibleCategory, categoryIdOf } from './spaces.js';
import { recordAudit } from './audit.js';

const ORDER_TABLES = { categories: 'categories', channels: 'channels', voice: 'voice_rooms' };
const TARGET_KINDS = { channels: 'channel', voice: 'voice' };
const MANAGE_CHANNELS = 'Channel management permission required';

// A destructive change names what it removes, exactly as it is shown.
function requireConfirm(value, expected) {
  if (value !== expected) throw check.bad('The confirmation does not match');
}

const categoryName = (value) => check.text(value, 'Category name', { min: 1, max: 60 });
const voiceRoomName = (value) => check.text(value, 'Channel name', { min: 1, max: 48 });

// One kind of the server's layout in display order; `columns` picks what each entry carries.
const layoutRows = (store, spaceId, kind, columns = 'id') =>
  store.all(`SELECT ${columns} FROM ${ORDER_TABLES[kind]} WHERE space_id = ? ORDER BY position, id`, spaceId);

// The same as far as the viewer may see it: channels and voice rooms hidden
// from them are left out, and so are categories that hold only those.
function visibleRows(store, access, kind, columns) {
  const rows = layoutRows(store, access.space.id, kind, columns);
  if (kind === 'categories') return visibleCategories(store, access, rows);
  return visibleTargets(store, access, TARGET_KINDS[kind], rows).map(({ row }) => row);
}

function snapshot(store, access) {
  const spaceId = access.space.id;
  return {
    server: spaceRecord(access),
    actor: actorRecord(access),
    categories: visibleRows(store, access, 'categories', 'id, name'),
    channels: visibleRows(store, access, 'channels', "id, name, topic, COALESCE(category_id, '') AS category_id"),
    voice: visibleRows(store, access, 'voice', "id, name, COALESCE(category_id, '') AS category_id"),
    roles: store.all('SELECT id, name, color, position, permissions FROM space_roles WHERE space_id = ? ORDER BY position DESC, created_at, id', spaceId),
    members: store.all(
      `SELECT u.id, u.display_name, u.handle, sm.role, ${revSql('user', 'u.id', 'avatar')} AS avatar_rev
         FROM space_members sm JOIN users u ON u.id = sm.user_id WHERE sm.space_id = ? ORDER BY sm.joined_at, u.id`,
      spaceId,
    ).map((m) => ({ ...m, role_ids: memberRoles(store, spaceId, m.id).map((r) => r.id) })),
    permissionKeys: { ...PERMISSION_BITS },
  };
}

export function register(router, { store, chat, voice }) {
  const managed = (params, user) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageChannels', MANAGE_CHANNELS);
    return access;
  };
  // A row of `table` in this server, or 404.
  const rowOf = (table, id, spaceId, label) => {
    const row = store.get(`SELECT * FROM ${table} WHERE id = ? AND space_id = ?`, id, spaceId);
    if (!row) throw new HttpError(404, `${label} not found`);
    return row;
  };
  // A channel or voice room of this server that the actor manages in the
  // entry itself, or 404/403.
  const managedEntry = (access, kind, id) => {
    const row = rowOf(ORDER_TABLES[kind], id, access.space.id, kind === 'channels' ? 'Channel' : 'Voice room');
    managedTargetBits(store, access, TARGET_KINDS[kind], row.id);
    return row;
  };

  router.add('GET', '/v1/spaces/:id/admin', ({ params, user }) => snapshot(store, spaceAccess(store, params.id, user)));

  router.add('POST', '/v1/spaces/:id/categories', ({ params, body, user }) => {
    const access = managed(params, user);
    const name = categoryName(body.name);
    const id = addCategory(store, access.space.id, name);
    recordAudit(store, access, 'category.create', id, { name });
    return { category: { id } };
  });

  router.add('PATCH', '/v1/spaces/:id/categories/:categoryId', ({ params, body, user }) => {
    const access = managed(params, user);
    const row = visibleCategory(store, access, params.categoryId);
    const name = categoryName(body.name);
    store.run('UPDATE categories SET name = ? WHERE id = ?', name, row.id);
    recordAudit(store, access, 'category.update', row.id, { name, previous: row.name });
    return { ok: true };
  });

  // Its channels and voice rooms stay, uncategorized, with their messages.
  router.add('DELETE', '/v1/spaces/:id/categories/:categoryId', ({ params, body, user }) => {
    const access = managed(params, user);
    const row = visibleCategory(store, access, params.categoryId);
    requireConfirm(body.confirm, row.name);
    store.tx(() => {
      store.run('UPDATE channels SET category_id = NULL WHERE category_id = ?', row.id);
      store.run('UPDATE voice_rooms SET category_id = NULL WHERE category_id = ?', row.id);
      store.run('DELETE FROM categories WHERE id = ?', row.id);
      recordAudit(store, access, 'category.delete', row.id, { name: row.name });
    });
    return { ok: true };
  });

  router.add('PATCH', '/v1/spaces/:id/channels/:channelId', ({ params, body, user }) => {
    const access = managed(params, user);
    const row = managedEntry(access, 'channels', params.channelId);
    const name = body.name === undefined ? row.name : channelName(body.name);
    const topic = body.topic === undefined ? row.topic : check.text(body.topic, 'Topic', { max: 240 });
    const categoryId = body.categoryId === undefined ? row.category_id : categoryIdOf(store, access, body.categoryId);
    store.run('UPDATE channels SET name = ?, topic = ?, category_id = ? WHERE id = ?', name, topic, categoryId, row.id);
    recordAudit(store, access, 'channel.update', row.id, { name, previous: row.name });
    return { ok: true };
  });

  // Messages carry no key to their channel, so they and the channel's
  // unsent uploads go explicitly; sockets on the channel then lose access.
  router.add('DELETE', '/v1/spaces/:id/channels/:channelId', ({ params, body, user }) => {
    const access = managed(params, user);
    const row = managedEntry(access, 'channels', params.channelId);
    requireConfirm(body.confirm, row.name);
    store.tx(() => {
      store.run("DELETE FROM messages WHERE room_type = 'channel' AND room_id = ?", row.id);
      store.run("DELETE FROM attachments WHERE room_type = 'channel' AND room_id = ?", row.id);
      store.run("DELETE FROM channel_overrides WHERE target_kind = 'channel' AND target_id = ?", row.id);
      store.run('DELETE FROM channels WHERE id = ?', row.id);
      recordAudit(store, access, 'channel.delete', row.id, { name: row.name });
    });
    chat.recheck({ spaceId: access.space.id });
    return { ok: true };
  });

  router.add('POST', '/v1/spaces/:id/voice-rooms', ({ params, body, user }) => {
    const access = managed(params, user);
    const name = voiceRoomName(body.name);
    const id = addVoiceRoom(store, access.space.id, name, categoryIdOf(store, access, body.categoryId));
    recordAudit(store, access, 'voice_room.create', id, { name });
    return { room: { id } };
  });

  router.add('PATCH', '/v1/spaces/:id/voice-rooms/:roomId', ({ params, body, user }) => {
    const access = managed(params, user);
    const row = managedEntry(access, 'voice', params.roomId);
    const name = body.name === undefined ? row.name : voiceRoomName(body.name);
    const categoryId = body.categoryId === undefined ? row.category_id : categoryIdOf(store, access, body.categoryId);
    store.run('UPDATE voice_rooms SET name = ?, category_id = ? WHERE id = ?', name, categoryId, row.id);
    recordAudit(store, access, 'voice_room.update', row.id, { name, previous: row.name });
    return { ok: true };
  });

  router.add('DELETE', '/v1/spaces/:id/voice-rooms/:roomId', ({ params, body, user }) => {
    const access = managed(params, user);
    const row = managedEntry(access, 'voice', params.roomId);
    requireConfirm(body.confirm, row.name);
    store.tx(() => {
      store.run("DELETE FROM channel_overrides WHERE target_kind = 'voice' AND target_id = ?", row.id);
      store.run('DELETE FROM voice_rooms WHERE id = ?', row.id);
      recordAudit(store, access, 'voice_room.delete', row.id, { name: row.name });
    });
    voice.recheck({ spaceId: access.space.id });
    return { ok: true };
  });

  // The list must hold every id of the kind that the actor sees, once; it
  // replaces their order. Entries hidden from the actor keep their places.
  router.add('PATCH', '/v1/spaces/:id/order', ({ params, body, user }) => {
    const access = managed(params, user);
    const kind = check.oneOf(body.kind, 'kind', Object.keys(ORDER_TABLES));
    const ids = body.ids;
    if (!Array.isArray(ids) || !ids.every((id) => typeof id === 'string')) throw check.bad('ids must be a list of ids');
    const shown = new Set(visibleRows(store, access, kind).map((r) => r.id));
    if (ids.length !== shown.size || new Set(ids).size !== ids.length || !ids.every((id) => shown.has(id))) {
      throw check.bad('ids must list every entry of that kind exactly once');
    }
    let next = 0;
    const order = layoutRows(store, access.space.id, kind).map(({ id }) => (shown.has(id) ? ids[next++] : id));
    store.tx(() => {
      order.forEach((id, position) => store.run(`UPDATE ${ORDER_TABLES[kind]} SET position = ? WHERE id = ?`, position, id));
      recordAudit(store, access, 'layout.reorder', access.space.id, { kind });
    });
    return { ok: true };
  });
}
