// Group chats and direct conversations: the viewer's list, creation with
// members by handle, settings, the member list and adding a member.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { findUser, revSql, USER_COLUMNS } from './records.js';
import { blockedBetweenSql, groupAccess, isStaffRole, refuseIfBlocked } from './access.js';

const MAX_INITIAL_MEMBERS = 50;
const cannotAdd = (other) => `You cannot add @${other.handle} to a group chat`;

// One viewer's rows of every group they belong to (or of one group), with
// the other person of a direct conversation joined in.
const GROUP_SELECT = `
  SELECT g.id, g.name, g.topic, g.is_direct, gm.role, ${revSql('group', 'g.id', 'avatar')} AS avatar_rev,
         o.id AS other_user_id, o.handle AS other_handle, o.display_name AS other_name,
         ${revSql('user', 'o.id', 'avatar')} AS other_avatar_rev
    FROM group_members gm
    JOIN groups g ON g.id = gm.group_id
    LEFT JOIN group_members om ON g.is_direct = 1 AND om.group_id = g.id AND om.user_id <> gm.user_id
    LEFT JOIN users o ON o.id = om.user_id
   WHERE gm.user_id = ?
     AND NOT (g.is_direct = 1 AND o.id IS NOT NULL AND ${blockedBetweenSql('gm.user_id', 'o.id')})`;

function groupRecord(row) {
  const direct = row.is_direct === 1;
  return {
    id: row.id,
    name: direct ? (row.other_name || row.name) : row.name,
    topic: row.topic,
    role: row.role,
    avatar_rev: row.avatar_rev,
    is_direct: direct,
    other_user_id: direct ? row.other_user_id : null,
    other_handle: direct ? row.other_handle : null,
    other_avatar_rev: direct ? row.other_avatar_rev : 0,
    can_send: true,
  };
}

export const groupForViewer = (store, groupId, userId) =>
  groupRecord(store.get(`${GROUP_SELECT} AND g.id = ?`, userId, groupId));

export function createGroup(store, ownerId, { name, topic = '', memberIds = [], direct = false }) {
  const id = newId();
  const t = now();
  const directKey = direct ? [ownerId, ...memberIds].sort().join(':') : null;
  store.run('INSERT INTO groups (id, name, topic, is_direct, direct_key, created_at) VALUES (?, ?, ?, ?, ?, ?)', id, name, topic, direct ? 1 : 0, directKey, t);
  const add = (userId, role) => store.run('INSERT OR IGNORE INTO group_members (group_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)', id, userId, role, t);
  add(ownerId, direct ? 'member' : 'owner');
  for (const userId of memberIds) add(userId, 'member');
  return id;
}

// Removes a member of a group chat (direct conversations keep both people);
// tells whether it did.
export function removeGroupMember(store, groupId, userId) {
  return store.run('DELETE FROM group_members WHERE group_id = ? AND user_id = ? AND group_id IN (SELECT id FROM groups WHERE is_direct = 0)', groupId, userId).changes === 1;
}

function requireGroupStaff(access, message) {
  if (!isStaffRole(access.role)) throw new HttpError(403, message);
}

function resolveHandles(store, handles, selfId) {
  if (!Array.isArray(handles)) throw check.bad('members must be a list of handles');
  if (handles.length > MAX_INITIAL_MEMBERS) throw check.bad(`Add at most ${MAX_INITIAL_MEMBERS} members at once`);
  const ids = new Set();
  for (const raw of handles) {
    const handle = check.handle(raw, { allowAt: true });
    const member = findUser(store, 'handle', handle);
    if (!member) throw new HttpError(404, `No Velmo member uses the handle @${handle}`);
    if (member.id === selfId) continue;
    refuseIfBlocked(store, selfId, member, cannotAdd(member));
    ids.add(member.id);
  }
  if (ids.size === 0) throw check.bad('Add at least one registered Velmo member');
  return [...ids];
}

export function register(router, { store, chat }) {
  router.add('GET', '/v1/groups', ({ user }) => ({
    groups: store.all(`${GROUP_SELECT} ORDER BY g.created_at, g.id`, user.id).map(groupRecord),
  }));

  router.add('POST', '/v1/groups', ({ body, user }) => {
    const name = check.text(body.name, 'Group name', { min: 2, max: 60 });
    const topic = check.text(body.topic, 'Description', { max: 240 });
    const memberIds = resolveHandles(store, body.members, user.id);
    const id = store.tx(() => createGroup(store, user.id, { name, topic, memberIds }));
    return { group: groupForViewer(store, id, user.id) };
  });

  router.add('PATCH', '/v1/groups/:id', ({ params, body, user }) => {
    const access = groupAccess(store, params.id, user);
    if (access.group.is_direct) throw new HttpError(400, 'Direct conversations have no settings');
    requireGroupStaff(access, 'Only group owners and admins can change the group');
    const name = check.text(body.name, 'Group name', { min: 2, max: 60, optional: true });
    const topic = check.text(body.topic, 'Description', { max: 240, optional: true });
    store.run('UPDATE groups SET name = COALESCE(?, name), topic = COALESCE(?, topic) WHERE id = ?', name ?? null, topic ?? null, params.id);
    return { group: groupForViewer(store, params.id, user.id) };
  });

  router.add('GET', '/v1/groups/:id/members', ({ params, user }) => {
    groupAccess(store, params.id, user);
    const members = store.all(
      `SELECT ${USER_COLUMNS}, gm.role AS member_role FROM group_members gm JOIN users u ON u.id = gm.user_id
        WHERE gm.group_id = ? ORDER BY gm.joined_at, u.handle`, params.id,
    ).map((u) => ({ id: u.id, display_name: u.display_name, handle: u.handle, role: u.member_role, avatar_rev: u.avatar_rev }));
    return { members };
  });

  router.add('POST', '/v1/groups/:id/invite', ({ params, body, user }) => {
    const access = groupAccess(store, params.id, user);
    if (access.group.is_direct) throw new HttpError(400, 'Direct conversations cannot take more members');
    requireGroupStaff(access, 'Only group owners and admins can invite');
    const invitee = findUser(store, 'handle', check.handle(body.handle, { allowAt: true }));
    if (!invitee) throw new HttpError(404, 'No Velmo member uses that handle');
    refuseIfBlocked(store, user.id, invitee, cannotAdd(invitee));
    const added = store.run('INSERT OR IGNORE INTO group_members (group_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)', params.id, invitee.id, 'member', now());
    if (added.changes === 0) throw new HttpError(409, `@${invitee.handle} is already a member`);
    chat.changed('group', params.id);
    return { ok: true };
  });
}
