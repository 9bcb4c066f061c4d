// Bearer sessions. Only the SHA-256 of a token is stored; a session ends after
// 30 days without use or 180 days after sign-in, whichever comes first.
import { HttpError } from './router.js';
import { newId, newToken, sha256 } from './secrets.js';
import { now } from './clock.js';
import { findUser } from './records.js';

const IDLE_SECONDS = 30 * 24 * 3600;
const MAX_SECONDS = 180 * 24 * 3600;
const TOKEN = /^[A-Za-z0-9_-]{40,256}$/;

export function createSession(store, userId, client = '') {
  const token = newToken();
  const t = now();
  store.run(
    'INSERT INTO sessions (id, user_id, token_hash, client, created_at, last_used_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    newId(), userId, sha256(token), String(client).slice(0, 200), t, t, t + IDLE_SECONDS,
  );
  return token;
}

export function authenticate(store, token) {
  if (!token) throw new HttpError(401, 'Sign in to continue');
  if (!TOKEN.test(token)) throw new HttpError(401, 'Session expired or revoked');
  const session = store.get('SELECT * FROM sessions WHERE token_hash = ?', sha256(token));
  const t = now();
  if (!session || session.expires_at <= t) throw new HttpError(401, 'Session expired or revoked');
  const user = findUser(store, 'id', session.user_id);
  if (!user) throw new HttpError(401, 'Session expired or revoked');
  // Refresh the idle window at most once a minute to keep reads cheap.
  if (t - session.last_used_at >= 60) {
    const expires = Math.min(t + IDLE_SECONDS, session.created_at + MAX_SECONDS);
    store.run('UPDATE sessions SET last_used_at = ?, expires_at = ? WHERE id = ?', t, expires, session.id);
  }
  return { user, session };
}

export function revokeSession(store, sessionId) {
  store.run('DELETE FROM sessions WHERE id = ?', sessionId);
  store.run('DELETE FROM reauth_tokens WHERE session_id = ?', sessionId);
}

export function revokeUserSessions(store, userId) {
  store.run('DELETE FROM sessions WHERE user_id = ?', userId);
  store.run('DELETE FROM reauth_tokens WHERE user_id = ?', userId);
}

// Ends every session of the user but `keepSessionId`; answers how many ended.
export function revokeOtherSessions(store, userId, keepSessionId) {
  const ended = store.run('DELETE FROM sessions WHERE user_id = ? AND id != ?', userId, keepSessionId).changes;
  store.run('DELETE FROM reauth_tokens WHERE user_id = ? AND session_id != ?', userId, keepSessionId);
  return ended;
}

export const revokeToken = (store, token) => {
  const s = store.get('SELECT id FROM sessions WHERE token_hash = ?', sha256(String(token)));
  if (s) revokeSession(store, s.id);
  return Boolean(s);
};
