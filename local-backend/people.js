// Looking up another member by exact handle, and people discovery: members
// who share a server with the viewer, or anyone found by name or handle.
import { findUser, person, USER_COLUMNS } from './records.js';
import * as check from './validate.js';
import { blockedBetweenSql } from './access.js';

const DISCOVER_LIMIT = 50;

// Case is ignored the way people read it, not only for ASCII; SQL reaches
// the same folding through the function `velmo_fold`.
const fold = (value) => String(value ?? '').toLocaleLowerCase('en');

// At most DISCOVER_LIMIT other members, picked in SQL: people sharing a server
// with the viewer (browsing), or anyone whose name or handle holds the folded
// query (searching); never an undiscoverable account (only a stored false
// hides one, as privacyOf reads it) or one in a block with the viewer. Only
// the picked rows get their pictures and friend relation.
const DISCOVER_SQL = `
  WITH shared AS (
    SELECT theirs.user_id, COUNT(*) AS n FROM space_members mine
      JOIN space_members theirs ON theirs.space_id = mine.space_id AND theirs.user_id <> mine.user_id
     WHERE mine.user_id = @viewer GROUP BY theirs.user_id
  ), picked AS (
    SELECT u.id, COALESCE(s.n, 0) AS shared_servers FROM users u
      LEFT JOIN shared s ON s.user_id = u.id
      LEFT JOIN user_preferences p ON p.user_id = u.id
     WHERE u.id <> @viewer
       AND (CASE WHEN @needle = '' THEN s.n > 0
                 ELSE instr(velmo_fold(u.display_name), @needle) > 0 OR instr(u.handle, @needle) > 0 END)
       AND COALESCE(CASE WHEN json_valid(p.data) THEN json_type(p.data, '$.discoverable') END, '') <> 'false'
       AND NOT ${blockedBetweenSql('@viewer', 'u.id')}
     ORDER BY shared_servers DESC, lower(u.display_name), u.handle
     LIMIT @limit
  )
  SELECT ${USER_COLUMNS}, picked.shared_servers,
         f.user_a IS NOT NULL AS is_friend, incoming.id AS incoming_id, outgoing.id AS outgoing_id
    FROM picked JOIN users u ON u.id = picked.id
    LEFT JOIN friendships f ON f.user_a = min(@viewer, u.id) AND f.user_b = max(@viewer, u.id)
    LEFT JOIN friend_requests incoming ON incoming.sender_id = u.id AND incoming.recipient_id = @viewer
    LEFT JOIN friend_requests outgoing ON outgoing.sender_id = @viewer AND outgoing.recipient_id = u.id
   ORDER BY picked.shared_servers DESC, lower(u.display_name), u.handle`;

function relation(row) {
  if (row.is_friend) return { relationship: 'friend', request_id: null };
  if (row.incoming_id) return { relationship: 'incoming', request_id: row.incoming_id };
  if (row.outgoing_id) return { relationship: 'outgoing', request_id: row.outgoing_id };
  return { relationship: 'none', request_id: null };
}

export function discoverPeople(store, viewerId, query) {
  return store.all(DISCOVER_SQL, { viewer: viewerId, needle: fold(query), limit: DISCOVER_LIMIT })
    .map((row) => ({ ...person(row), shared_servers: row.shared_servers, ...relation(row) }));
}

export function register(router, { store }) {
  store.db.function('velmo_fold', { deterministic: true }, fold);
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
