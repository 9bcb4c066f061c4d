// Creating accounts and handing out sign-in answers, shared by every sign-in
// route (password, passkey, Google) and by the test seed.
import { HttpError } from './router.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { createSession } from './sessions.js';
import { findUser, ownProfile } from './records.js';

export function assertHandleFree(store, handle) {
  if (store.get('SELECT 1 FROM users WHERE handle = ?', handle)) throw new HttpError(409, 'That username is already taken');
}

export function assertEmailFree(store, email, exceptUserId = null) {
  const row = store.get('SELECT id FROM users WHERE email = ?', email);
  if (row && row.id !== exceptUserId) throw new HttpError(409, 'An account with that email already exists');
}

// Inserts a user after checking that handle and e-mail are free; run inside a
// transaction by callers that write more rows for the same account.
export function createUser(store, fields) {
  assertHandleFree(store, fields.handle);
  if (fields.email) assertEmailFree(store, fields.email);
  const id = fields.id || newId();
  store.run(
    `INSERT INTO users (id, handle, display_name, about, status, email, password_hash, recovery_hash, google_sub, google_linked_at, webauthn_user_id, created_at)
     VALUES (?, ?, ?, '', 'available', ?, ?, ?, ?, ?, ?, ?)`,
    id, fields.handle, fields.displayName, fields.email || null, fields.passwordHash || null,
    fields.recoveryHash || null, fields.googleSub || null, fields.googleSub ? now() : null,
    fields.webauthnUserId || Buffer.from(id).toString('base64url'), now(),
  );
  return id;
}

export const clientLabel = (req) => String(req.headers['user-agent'] || '');

// The answer of every sign-in: a fresh session token and the own profile.
export function signInResult(store, userId, req) {
  const token = createSession(store, userId, clientLabel(req));
  return { token, profile: ownProfile(findUser(store, 'id', userId)) };
}
