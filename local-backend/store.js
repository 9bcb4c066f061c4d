// The local backend's storage: one better-sqlite3 database, in a file under
// --data or in memory. Every statement elsewhere binds its values as
// parameters; this module owns the schema, transactions and the reset.
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { blockedBetweenSql } from './access.js';
import { styleWithinKeyCap } from './styles.js';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  handle TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  about TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'available',
  email TEXT UNIQUE,
  password_hash TEXT,
  recovery_hash TEXT,
  google_sub TEXT UNIQUE,
  webauthn_user_id TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  client TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  last_used_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS passkeys (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  public_key BLOB NOT NULL,
  counter INTEGER NOT NULL,
  transports TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  last_used_at INTEGER
);
CREATE INDEX IF NOT EXISTS passkeys_user ON passkeys(user_id);
CREATE TABLE IF NOT EXISTS challenges (
  id TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  challenge TEXT NOT NULL,
  user_id TEXT,
  pending TEXT NOT NULL DEFAULT '{}',
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reauth_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  session_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS google_flows (
  id TEXT PRIMARY KEY,
  state TEXT NOT NULL UNIQUE,
  intent TEXT NOT NULL,
  proof_hash TEXT NOT NULL,
  return_to TEXT NOT NULL,
  user_id TEXT,
  status TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS google_codes (
  code TEXT PRIMARY KEY,
  sub TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS media (
  owner_kind TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  variant TEXT NOT NULL,
  rev INTEGER NOT NULL,
  mime TEXT,
  bytes BLOB,
  PRIMARY KEY (owner_kind, owner_id, variant)
);
CREATE TABLE IF NOT EXISTS spaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'team',
  description TEXT NOT NULL DEFAULT '',
  icon_data TEXT NOT NULL DEFAULT '',
  default_notifications TEXT NOT NULL DEFAULT 'all',
  everyone_bits INTEGER NOT NULL,
  owner_id TEXT NOT NULL,
  creation_key TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (owner_id, creation_key)
);
CREATE TABLE IF NOT EXISTS space_members (
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (space_id, user_id)
);
CREATE INDEX IF NOT EXISTS space_members_user ON space_members(user_id);
CREATE TABLE IF NOT EXISTS categories (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS channels (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  category_id TEXT REFERENCES categories(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  topic TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS channels_space ON channels(space_id);
CREATE TABLE IF NOT EXISTS voice_rooms (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  category_id TEXT REFERENCES categories(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS groups (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  topic TEXT NOT NULL DEFAULT '',
  is_direct INTEGER NOT NULL DEFAULT 0,
  direct_key TEXT UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS group_members (
  group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (group_id, user_id)
);
CREATE INDEX IF NOT EXISTS group_members_user ON group_members(user_id);
CREATE TABLE IF NOT EXISTS messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  room_type TEXT NOT NULL,
  room_id TEXT NOT NULL,
  sender_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  reply_to TEXT,
  created_at INTEGER NOT NULL,
  edited_at INTEGER
);
CREATE INDEX IF NOT EXISTS messages_room ON messages(room_type, room_id, seq);
CREATE TABLE IF NOT EXISTS attachments (
  id TEXT PRIMARY KEY,
  uploader_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  room_type TEXT NOT NULL,
  room_id TEXT NOT NULL,
  message_id TEXT UNIQUE REFERENCES messages(id) ON DELETE CASCADE,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  byte_count INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reactions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  emoji TEXT NOT NULL,
  UNIQUE (message_id, user_id, emoji)
);
CREATE TABLE IF NOT EXISTS custom_emojis (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  bytes BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (space_id, name)
);
CREATE TABLE IF NOT EXISTS server_invites (
  code TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  created_by TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS server_invites_space ON server_invites(space_id);
CREATE TABLE IF NOT EXISTS friendships (
  user_a TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  user_b TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_a, user_b),
  CHECK (user_a < user_b)
);
CREATE INDEX IF NOT EXISTS friendships_b ON friendships(user_b);
CREATE TABLE IF NOT EXISTS friend_requests (
  id TEXT PRIMARY KEY,
  sender_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  recipient_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  UNIQUE (sender_id, recipient_id)
);
CREATE INDEX IF NOT EXISTS friend_requests_recipient ON friend_requests(recipient_id);
CREATE TABLE IF NOT EXISTS space_roles (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  position INTEGER NOT NULL,
  permissions INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS space_roles_space ON space_roles(space_id);
CREATE TABLE IF NOT EXISTS member_roles (
  space_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  role_id TEXT NOT NULL REFERENCES space_roles(id) ON DELETE CASCADE,
  PRIMARY KEY (role_id, user_id),
  FOREIGN KEY (space_id, user_id) REFERENCES space_members(space_id, user_id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS member_roles_member ON member_roles(space_id, user_id);
CREATE TABLE IF NOT EXISTS channel_overrides (
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  target_kind TEXT NOT NULL,
  target_id TEXT NOT NULL,
  role_id TEXT NOT NULL,
  allow_bits INTEGER NOT NULL,
  deny_bits INTEGER NOT NULL,
  PRIMARY KEY (target_kind, target_id, role_id)
);
CREATE TABLE IF NOT EXISTS space_bans (
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  reason TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  PRIMARY KEY (space_id, user_id)
);
CREATE TABLE IF NOT EXISTS audit_events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  actor_id TEXT NOT NULL,
  action TEXT NOT NULL,
  target_id TEXT NOT NULL,
  details TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS audit_events_space ON audit_events(space_id, seq);
CREATE TABLE IF NOT EXISTS space_profiles (
  space_id TEXT PRIMARY KEY REFERENCES spaces(id) ON DELETE CASCADE,
  tagline TEXT NOT NULL,
  server_tag TEXT NOT NULL,
  traits TEXT NOT NULL,
  banner_color TEXT NOT NULL,
  banner_data TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS profile_styles (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  style TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS desktop_release (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  description TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS desktop_files (
  name TEXT PRIMARY KEY,
  bytes BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS user_preferences (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  data TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_blocks (
  blocker_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  blocked_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE TABLE IF NOT EXISTS safety_reports (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  reporter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  target_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  detail TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS support_requests (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  detail TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS deletion_requests (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  requested_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS operators (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS review_audit (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  operator_id TEXT NOT NULL,
  queue TEXT NOT NULL,
  item_id TEXT NOT NULL,
  old_status TEXT NOT NULL,
  new_status TEXT NOT NULL,
  note TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
`;

// Tables emptied by the test reset, children before parents.
const TABLES = [
  'review_audit', 'operators', 'deletion_requests', 'support_requests', 'safety_reports', 'user_blocks', 'user_preferences',
  'desktop_release', 'desktop_files', 'profile_styles', 'audit_events', 'space_bans', 'space_profiles', 'channel_overrides', 'member_roles', 'space_roles', 'server_invites', 'friend_requests', 'friendships', 'reactions', 'attachments', 'custom_emojis', 'messages', 'group_members', 'groups', 'voice_rooms', 'channels', 'categories', 'space_members', 'spaces',
  'media', 'google_codes', 'google_flows', 'reauth_tokens', 'challenges', 'passkeys', 'sessions', 'users',
];

// Columns added after the first release: a store kept under --data gains
// them on open, with the defaults the older rows need.
const ADDED_COLUMNS = [
  ['passkeys', 'label', "TEXT NOT NULL DEFAULT ''"],
  ['users', 'google_email', "TEXT NOT NULL DEFAULT ''"],
  ['users', 'google_linked_at', 'INTEGER'],
  ['google_flows', 'session_id', 'TEXT'],
  ['google_flows', 'google_sub', 'TEXT'],
  ['google_flows', 'google_email', "TEXT NOT NULL DEFAULT ''"],
];

function addMissingColumns(db) {
  for (const [table, column, type] of ADDED_COLUMNS) {
    const present = db.prepare(`PRAGMA table_info(${table})`).all().some((c) => c.name === column);
    if (!present) db.exec(`ALTER TABLE ${table} ADD COLUMN ${column} ${type}`);
  }
}

// Blocks stored before a block ended the pair's friendship and pending
// requests lose them now, as every later block does at once.
function endContactOfBlockedPairs(db) {
  db.exec(`DELETE FROM friendships WHERE ${blockedBetweenSql('user_a', 'user_b')};
    DELETE FROM friend_requests WHERE ${blockedBetweenSql('sender_id', 'recipient_id')}`);
}

// Appearance records saved before widget keys were capped are brought
// within the cap, as every later save is.
function capStoredWidgetKeys(db) {
  const update = db.prepare('UPDATE profile_styles SET style = ? WHERE user_id = ?');
  db.transaction(() => {
    for (const row of db.prepare('SELECT user_id, style FROM profile_styles').all()) {
      const within = styleWithinKeyCap(JSON.parse(row.style));
      if (within) update.run(JSON.stringify(within), row.user_id);
    }
  })();
}

export function openStore({ dataDir = null } = {}) {
  let file = ':memory:';
  if (dataDir) {
    fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
    file = path.join(dataDir, 'velmo.sqlite3');
  }
  const db = new Database(file);
  if (dataDir) db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);
  addMissingColumns(db);
  endContactOfBlockedPairs(db);
  capStoredWidgetKeys(db);

  return {
    db,
    get: (sql, ...args) => db.prepare(sql).get(...args),
    all: (sql, ...args) => db.prepare(sql).all(...args),
    run: (sql, ...args) => db.prepare(sql).run(...args),
    // Runs fn inside one transaction, so a multi-step write lands whole or not at all.
    tx: (fn) => db.transaction(fn)(),
    reset() {
      db.transaction(() => { for (const t of TABLES) db.prepare(`DELETE FROM ${t}`).run(); })();
    },
    close() { if (db.open) db.close(); },
  };
}
