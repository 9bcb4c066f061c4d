// Friends: pending requests, accepted friendships, and the direct
// conversation two friends share. Request ids are UUIDs; only the people a
// request names can see it, so anyone else is told it does not exist.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { findUser, person, USER_COLUMNS } from './records.js';
import { createGroup } from './groups.js';
import { refuseIfBlocked } from './access.js';
import { DEFAULT_PREFERENCES, storedPreferences } from './preferences.js';

// A friendship is stored once per pair, the smaller id first.
const pair = (a, b) => (a < b ? [a, b] : [b, a]);

export function areFriends(store, a, b) {
  return Boolean(store.get('SELECT 1 AS yes FROM friendships WHERE user_a = ? AND user_b = ?', ...pair(a, b)));
}

export function addFriendship(store, a, b) {
  store.run('INSERT OR IGNORE INTO friendships (user_a, user_b, created_at) VALUES (?, ?, ?)', ...pair(a, b), now());
}

// Writes a pending request; the caller has checked that none stands between the two.
export function addFriendRequest(store, senderId, recipientId) {
  const id = newId();
  store.run('INSERT INTO friend_requests (id, sender_id, recipient_id, created_at) VALUES (?, ?, ?, ?)', id, senderId, recipientId, now());
  return id;
}

// Ends what two people had between them: the friendship and every pending
// request either way. A block does this; lifting the block restores none of it.
export function endContact(store, a, b) {
  store.run('DELETE FROM friendships WHERE user_a = ? AND user_b = ?', ...pair(a, b));
  store.run('DELETE FROM friend_requests WHERE (sender_id = ? AND recipient_id = ?) OR (sender_id = ? AND recipient_id = ?)', a, b, b, a);
}

const notAccepting = (other) => `@${other.handle} is not accepting friend requests`;
const FRIENDS_ONLY = 'You can only message your friends directly';

const pendingBetween = (store, a, b) =>
  store.get('SELECT id FROM friend_requests WHERE (sender_id = ? AND recipient_id = ?) OR (sender_id = ? AND recipient_id = ?)', a, b, b, a);

// The account's privacy switches; both are on until the account stores
// preferences that say otherwise.
export function privacyOf(store, userId) {
  const stored = storedPreferences(store, userId) ?? DEFAULT_PREFERENCES;
  return { discoverable: stored.discoverable !== false, allowFriendRequests: stored.allowFriendRequests !== false };
}

function otherPerson(store, handleValue, selfId) {
  const other = findUser(store, 'handle', check.handle(handleValue, { allowAt: true }));
  if (!other) throw new HttpError(404, 'No Velmo member uses that username');
  if (other.id === selfId) throw check.bad('You cannot add yourself');
  return other;
}

// The request `id` as its recipient (or sender) sees it; anyone else gets 404.
function requestFor(store, id, column, userId) {
  const row = store.get(`SELECT * FROM friend_requests WHERE id = ? AND ${column} = ?`, id, userId);
  if (!row) throw new HttpError(404, 'Friend request not found');
  return row;
}

function friendLists(store, userId) {
  const friends = store.all(
    `SELECT ${USER_COLUMNS} FROM friendships f JOIN users u ON u.id = CASE WHEN f.user_a = ? THEN f.user_b ELSE f.user_a END
      WHERE f.user_a = ? OR f.user_b = ? ORDER BY lower(u.display_name), u.handle`, userId, userId, userId,
  ).map((u) => ({ ...person(u), presence: u.status }));
  // Requests made within one second keep the order they were made in.
  const requests = (mine, theirs) => store.all(
    `SELECT ${USER_COLUMNS}, r.id AS request_id FROM friend_requests r JOIN users u ON u.id = r.${theirs}
      WHERE r.${mine} = ? ORDER BY r.created_at, r.rowid`, userId,
  ).map((u) => ({ ...person(u), request_id: u.request_id }));
  return { friends, incoming: requests('recipient_id', 'sender_id'), outgoing: requests('sender_id', 'recipient_id') };
}

// The pair's one direct conversation: found by its key, made on first use.
// Runs inside one transaction, so two quick calls get the same group.
export function directGroupFor(store, a, b) {
  const key = [a, b].sort().join(':');
  const existing = store.get('SELECT id FROM groups WHERE direct_key = ?', key);
  return existing ? existing.id : createGroup(store, a, { name: 'Direct', memberIds: [b], direct: true });
}

export function register(router, { store }) {
  router.add('GET', '/v1/friends', ({ user }) => friendLists(store, user.id));

  router.add('POST', '/v1/friends/requests', ({ body, user }) => {
    const other = otherPerson(store, body.handle, user.id);
    store.tx(() => {
      refuseIfBlocked(store, user.id, other, notAccepting(other));
      if (areFriends(store, user.id, other.id)) throw new HttpError(409, `You are already friends with @${other.handle}`);
      if (pendingBetween(store, user.id, other.id)) throw new HttpError(409, `A friend request with @${other.handle} is already pending`);
      if (!privacyOf(store, other.id).allowFriendRequests) throw new HttpError(403, notAccepting(other));
      addFriendRequest(store, user.id, other.id);
    });
    return { ok: true };
  });

  router.add('PATCH', '/v1/friends/requests/:id', ({ params, body, user }) => {
    check.oneOf(body.action, 'action', ['accept']);
    store.tx(() => {
      const request = requestFor(store, params.id, 'recipient_id', user.id);
      const sender = findUser(store, 'id', request.sender_id);
      refuseIfBlocked(store, user.id, sender, notAccepting(sender));
      store.run('DELETE FROM friend_requests WHERE id = ?', request.id);
      addFriendship(store, request.sender_id, request.recipient_id);
    });
    return { ok: true };
  });

  router.add('DELETE', '/v1/friends/requests/:id', ({ params, user }) => {
    const request = requestFor(store, params.id, 'recipient_id', user.id);
    store.run('DELETE FROM friend_requests WHERE id = ?', request.id);
    return { ok: true };
  });

  router.add('DELETE', '/v1/friends/outgoing/:id', ({ params, user }) => {
    const request = requestFor(store, params.id, 'sender_id', user.id);
    store.run('DELETE FROM friend_requests WHERE id = ?', request.id);
    return { ok: true };
  });

  router.add('DELETE', '/v1/friends/:id', ({ params, user }) => {
    const removed = store.run('DELETE FROM friendships WHERE user_a = ? AND user_b = ?', ...pair(user.id, params.id));
    if (removed.changes === 0) throw new HttpError(404, 'Friend not found');
    return { ok: true };
  });

  router.add('POST', '/v1/directs', ({ body, user }) => {
    const other = otherPerson(store, body.handle, user.id);
    // The blocked person hears what anyone who is not a friend hears.
    refuseIfBlocked(store, user.id, other, FRIENDS_ONLY);
    if (!areFriends(store, user.id, other.id)) throw new HttpError(403, FRIENDS_ONLY);
    return { group_id: store.tx(() => directGroupFor(store, user.id, other.id)) };
  });
}
