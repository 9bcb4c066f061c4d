// The shared records the client reads (own profile, person), built from rows
// in one place so that every route answers the same shape.

// SQL expression for a picture revision: the stored revision, or 0 when no
// picture is stored. `ownerSql` names the owner id column of the outer query.
export const revSql = (kind, ownerSql, variant) =>
  `COALESCE((SELECT rev FROM media WHERE owner_kind = '${kind}' AND owner_id = ${ownerSql} AND variant = '${variant}' AND bytes IS NOT NULL), 0)`;

// Columns of a user row with its picture revisions, for SELECT ... FROM users u.
export const USER_COLUMNS = `u.*, ${revSql('user', 'u.id', 'avatar')} AS avatar_rev, ${revSql('user', 'u.id', 'banner')} AS banner_rev`;

export function findUser(store, where, value) {
  const column = { id: 'u.id', handle: 'u.handle', email: 'u.email', google: 'u.google_sub' }[where];
  return store.get(`SELECT ${USER_COLUMNS} FROM users u WHERE ${column} = ?`, value) || null;
}

export const person = (u) => ({
  id: u.id,
  display_name: u.display_name,
  handle: u.handle,
  about: u.about,
  avatar_rev: u.avatar_rev,
  banner_rev: u.banner_rev,
});

export const ownProfile = (u) => ({
  ...person(u),
  status: u.status,
  email: u.email || '',
  password_enabled: Boolean(u.password_hash),
});
