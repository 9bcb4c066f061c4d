// Looking up another member by exact handle, and people discovery: members
// who share a server with the viewer, or anyone found by name or handle.
import { findUser, person, USER_COLUMNS } from './records.js';
import * as check from './validate.js';
import { privacyOf } from './friends.js';

const DISCOVER_LIMIT = 50;

// Every other member with the servers they share with the viewer and their
// friend relation (and pending request) as the viewer sees it.
const DISCOVER_SELECT = `
  SELECT ${USER_COLUMNS},
         (SELECT COUNT(*) FROM space_members mine JOIN space_members theirs ON theirs.space_id = mine.space_id
           WHERE mine.user_id = @viewer AND theirs.user_id = u.id) AS shared_servers,
         EXISTS (SELECT 1 FROM friendships f WHERE (f.user_a = @viewer AND f.user_b = u.id) OR (f.user_b = @viewer AND f.user_a = u.id)) AS is_friend,
         (SELECT id FROM friend_requests WHERE sender_id = u.id AND recipient_id = @viewer) AS incoming_id,
         (SELECT id FROM friend_requests WHERE sender_id = @viewer AND recipient_id = u.id) AS outgoing_id
    FROM users u
   WHERE u.id <> @viewer`;

function relation(row) {
  if (row.is_friend) return { relationship: 'friend', request_id: null };
  if (row.incoming_id) return { relationship: 'incoming', request_id: row.incoming_id };
  if (row.outgoing_id) return { relationship: 'outgoing', request_id: row.outgoing_id };
  return { relationship: 'none', request_id: null };
}

// Case is ignored the way people read it, not only for ASCII.
const fold = (value) => String(value ?? '').toLocaleLowerCase('en');

export function discoverPeople(store, viewerId, query) {
  const needle = fold(query);
  const rows = store.all(`${DISCOVER_SELECT} ORDER BY shared_servers DESC, lower(u.display_name), u.handle`, { viewer: viewerId });
  const found = [];
  for (const row of rows) {
    if (found.length >= DISCOVER_LIMIT) break;
    const matches = needle ? fold(row.display_name).includes(needle) || row.handle.includes(needle) : row.shared_servers > 0;
    if (!matches || !privacyOf(store, row.id).discoverable) continue;
    found.push({ ...person(row), shared_servers: row.shared_servers, ...relation(row) });
  }
  return found;
}

export function register(router, { store }) {
  router.add('GET', '/v1/people', ({ query }) => {
    let handle = String(query.get('handle') || '').trim().toLowerCase();
    if (handle.startsWith('@')) handle = handle.slice(1);
    const user = /^[a-z0-9_]{3,24}$/.test(handle) ? findUser(store, 'handle', handle) : null;
    return { user: user ? person(user) : null };
  });

  router.add('GET', '/v1/people/discover', ({ query, user }) => {
    let q = check.text(query.get('q') ?? '', 'Search', { max: 64 });
    if (q.startsWith('@')) q = q.slice(1);
    return { people: discoverPeople(store, user.id, q) };
  });
}
