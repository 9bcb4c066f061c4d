// POST /__test/seed: writes test data directly, for what the API cannot make
// in one step (a server with chosen channels and members, long histories).
// Every value still passes the same checks as the public routes.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { slowHash } from './secrets.js';
import { findUser } from './records.js';
import { createUser } from './accounts.js';
import { createSession } from './sessions.js';
import { createSpace, addSpaceMember, channelName } from './spaces.js';
import { createGroup } from './groups.js';
import { insertMessage } from './messages.js';
import { bitsFromKeys } from './access.js';
import { addFriendRequest, addFriendship } from './friends.js';
import { addRole } from './space-roles.js';

const list = (value, label) => {
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw check.bad(`${label} must be a list`);
  return value;
};

function userIdOf(store, handle) {
  const user = findUser(store, 'handle', check.handle(handle, { allowAt: true }));
  if (!user) throw new HttpError(404, `Seed: no user @${handle}`);
  return user.id;
}

async function hashedUsers(users) {
  return Promise.all(list(users, 'users').map(async (u) => ({
    handle: check.handle(u.handle),
    displayName: check.text(u.displayName ?? u.handle, 'Display name', { min: 1, max: 48 }),
    email: u.email === undefined ? null : check.email(u.email),
    passwordHash: u.password === undefined ? null : await slowHash(check.password(u.password)),
    googleSub: u.googleSub === undefined ? null : check.text(u.googleSub, 'googleSub', { min: 1, max: 255 }),
    operator: u.operator === true,
  })));
}

function seedSpace(store, s) {
  const groups = [];
  for (const c of list(s.channels, 'channels')) {
    const category = check.text(c.category, 'category', { max: 60 });
    let group = groups.find((g) => g.category === category);
    if (!group) { group = { category, channels: [] }; groups.push(group); }
    group.channels.push({ name: channelName(c.name), topic: check.text(c.topic, 'Topic', { max: 240 }) });
  }
  for (const v of list(s.voiceRooms, 'voiceRooms')) {
    const category = check.text(v.category, 'category', { max: 60 });
    let group = groups.find((g) => g.category === category);
    if (!group) { group = { category, channels: [] }; groups.push(group); }
    group.voiceRooms = [...(group.voiceRooms || []), check.text(v.name, 'Voice room name', { min: 1, max: 60 })];
  }
  const id = createSpace(store, userIdOf(store, s.owner), {
    name: check.text(s.name, 'Server name', { min: 2, max: 60 }),
    kind: s.kind === undefined ? 'team' : check.text(s.kind, 'kind', { min: 1, max: 20 }),
    description: check.text(s.description, 'Description', { max: 300 }),
    everyoneBits: s.memberPermissions === undefined ? undefined : bitsFromKeys(list(s.memberPermissions, 'memberPermissions')),
    groups,
  });
  // roles: [{name, color, position, permissions: [keys]}]; a member's `roles` names them.
  const roleIds = new Map();
  for (const r of list(s.roles, 'roles')) {
    const position = Number(r.position ?? 1);
    if (!Number.isInteger(position) || position < 1 || position > 999) throw check.bad('Role position must be 1 to 999');
    roleIds.set(r.name, addRole(store, id, {
      name: check.text(r.name, 'Role name', { min: 1, max: 40 }),
      color: r.color === undefined ? '#278577' : check.text(r.color, 'Role color', { min: 7, max: 7 }),
      position,
      permissions: bitsFromKeys(list(r.permissions, 'permissions')),
    }));
  }
  for (const m of list(s.members, 'members')) {
    const entry = typeof m === 'string' ? { handle: m } : m;
    const role = entry.role === undefined ? 'member' : check.oneOf(entry.role, 'role', ['admin', 'member']);
    const userId = userIdOf(store, entry.handle);
    addSpaceMember(store, id, userId, role);
    for (const name of list(entry.roles, 'roles')) {
      if (!roleIds.has(name)) throw check.bad(`Seed: no role ${name}`);
      store.run('INSERT INTO member_roles (space_id, user_id, role_id) VALUES (?, ?, ?)', id, userId, roleIds.get(name));
    }
  }
  return {
    id,
    channels: store.all('SELECT id, name FROM channels WHERE space_id = ? ORDER BY position', id),
    voiceRooms: store.all('SELECT id, name FROM voice_rooms WHERE space_id = ? ORDER BY position', id),
    roles: store.all('SELECT id, name FROM space_roles WHERE space_id = ? ORDER BY position DESC', id),
  };
}

function seedGroup(store, g) {
  const direct = g.direct === true;
  const memberIds = list(g.members, 'members').map((h) => userIdOf(store, h));
  if (direct && memberIds.length !== 1) throw check.bad('A direct conversation has exactly one other member');
  const id = createGroup(store, userIdOf(store, g.owner), {
    name: direct ? 'Direct' : check.text(g.name, 'Group name', { min: 2, max: 60 }),
    topic: check.text(g.topic, 'Description', { max: 240 }),
    memberIds,
    direct,
  });
  return { id };
}

function seedMessage(store, m) {
  const type = check.oneOf(m.type, 'type', ['channel', 'group']);
  const createdAt = m.createdAt === undefined ? undefined : Number(m.createdAt);
  if (createdAt !== undefined && !Number.isInteger(createdAt)) throw check.bad('createdAt must be Unix seconds');
  return insertMessage(store, {
    roomType: type,
    roomId: check.text(m.id, 'id', { min: 1, max: 100 }),
    senderId: userIdOf(store, m.sender),
    body: check.text(m.body, 'Message', { min: 1, max: 4000 }),
    createdAt,
  });
}

// A pair of handles: [a, b] for friends, {from, to} for a pending request.
function seedFriends(store, f) {
  const [a, b] = list(f, 'friends pair').map((h) => userIdOf(store, h));
  if (!a || !b || a === b) throw check.bad('A friends pair names two different users');
  addFriendship(store, a, b);
  return { ids: [a, b] };
}

function seedFriendRequest(store, r) {
  const from = userIdOf(store, r.from);
  const to = userIdOf(store, r.to);
  if (from === to) throw check.bad('A friend request names two different users');
  return { id: addFriendRequest(store, from, to) };
}

export async function seed({ store, chat }, body) {
  const users = await hashedUsers(body.users);
  const result = store.tx(() => ({
    users: users.map((u) => {
      const id = createUser(store, u);
      if (u.operator) store.run('INSERT INTO operators (user_id) VALUES (?)', id);
      return { id, handle: u.handle, token: createSession(store, id, 'test seed') };
    }),
    spaces: list(body.spaces, 'spaces').map((s) => seedSpace(store, s)),
    groups: list(body.groups, 'groups').map((g) => seedGroup(store, g)),
    messages: list(body.messages, 'messages').map((m) => ({ id: seedMessage(store, m) })),
    friends: list(body.friends, 'friends').map((f) => seedFriends(store, f)),
    friendRequests: list(body.friendRequests, 'friendRequests').map((r) => seedFriendRequest(store, r)),
  }));
  const rooms = new Set(list(body.messages, 'messages').map((m) => `${m.type}\n${m.id}`));
  for (const room of rooms) chat.changed(...room.split('\n'));
  return result;
}
