// Re-authentication proofs: a fresh password (or passkey, see passkeys.js)
// confirmation gives a reauthToken that one security change then spends. A
// proof is tied to the session that asked for it and lives five minutes.
import { HttpError } from './router.js';
import { newToken, sha256, slowHashMatches } from './secrets.js';
import { now } from './clock.js';

const LIFETIME_SECONDS = 300;

export function issueReauth(store, user, session) {
  const token = newToken();
  store.run('INSERT INTO reauth_tokens (token_hash, user_id, session_id, expires_at) VALUES (?, ?, ?, ?)',
    sha256(token), user.id, session.id, now() + LIFETIME_SECONDS);
  return { reauthToken: token };
}

export function consumeReauth(store, token, user, session) {
  if (typeof token !== 'string' || token === '') throw new HttpError(403, 'Confirm your identity before changing how you sign in');
  const hash = sha256(token);
  const row = store.get('SELECT * FROM reauth_tokens WHERE token_hash = ?', hash);
  store.run('DELETE FROM reauth_tokens WHERE token_hash = ?', hash);
  if (!row || row.user_id !== user.id || row.session_id !== session.id || row.expires_at <= now()) {
    throw new HttpError(403, 'Identity confirmation expired. Confirm it again.');
  }
}

export function register(router, { store }) {
  router.add('POST', '/v1/security/reauth/password', async ({ body, user, session }) => {
    const password = typeof body.password === 'string' ? body.password : '';
    if (!user.password_hash || !(await slowHashMatches(password, user.password_hash))) {
      throw new HttpError(403, 'That password is not correct');
    }
    return issueReauth(store, user, session);
  });
}
