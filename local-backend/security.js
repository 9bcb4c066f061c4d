// The account security area: the overview of every sign-in method and
// session, and the changes to them. Each change checks its body and the
// account first, and only then spends the caller's re-authentication proof,
// so a refused request leaves the proof for a corrected one.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { now } from './clock.js';
import { slowHash, newRecoveryCode, normaliseRecoveryCode } from './secrets.js';
import { assertEmailFree } from './accounts.js';
import { consumeReauth } from './reauth.js';
import { revokeSession, revokeOtherSessions } from './sessions.js';
import { googleEnabled } from './google.js';

const NO_PASSWORD = 'This account has no password yet. Add email and password first.';
const LAST_METHOD = 'This passkey is the only way to sign in to this account. Add a password or another passkey first.';

const passkeyCount = (store, userId) => store.get('SELECT COUNT(*) AS n FROM passkeys WHERE user_id = ?', userId).n;

export function register(router, app) {
  const { store, live } = app;

  const requirePassword = (user) => {
    if (!user.password_hash) throw new HttpError(409, NO_PASSWORD);
  };

  router.add('GET', '/v1/security/overview', ({ user, session }) => ({
    email: user.email || '',
    passwordEnabled: Boolean(user.password_hash),
    passkeys: store.all('SELECT id, label, created_at FROM passkeys WHERE user_id = ? ORDER BY created_at, rowid', user.id)
      .map((p) => ({ id: p.id, label: p.label || 'Passkey', createdAt: p.created_at })),
    google: user.google_sub ? { email: user.google_email || '', linkedAt: user.google_linked_at ?? null } : null,
    googleEnabled: googleEnabled(app),
    sessions: store.all('SELECT id, client, created_at, expires_at FROM sessions WHERE user_id = ? AND expires_at > ? ORDER BY created_at DESC, rowid DESC', user.id, now())
      .map((s) => ({ id: s.id, client: s.client, createdAt: s.created_at, expiresAt: s.expires_at, current: s.id === session.id })),
  }));

  // A new password also replaces the recovery code and ends every other
  // session: whoever knew the old password is signed out.
  router.add('POST', '/v1/security/password/change', async ({ body, user, session }) => {
    const newPassword = check.password(body.newPassword, 'New password');
    requirePassword(user);
    consumeReauth(store, body.reauthToken, user, session);
    const recoveryCode = newRecoveryCode();
    const [passwordHash, recoveryHash] = await Promise.all([slowHash(newPassword), slowHash(normaliseRecoveryCode(recoveryCode))]);
    store.tx(() => {
      store.run('UPDATE users SET password_hash = ?, recovery_hash = ? WHERE id = ?', passwordHash, recoveryHash, user.id);
      revokeOtherSessions(store, user.id, session.id);
    });
    live.closeEndedSessions();
    return { recoveryCode };
  });

  router.add('POST', '/v1/security/email/change', ({ body, user, session }) => {
    const email = check.email(body.email);
    requirePassword(user);
    assertEmailFree(store, email, user.id);
    consumeReauth(store, body.reauthToken, user, session);
    store.tx(() => {
      assertEmailFree(store, email, user.id);
      store.run('UPDATE users SET email = ? WHERE id = ?', email, user.id);
    });
    return { ok: true };
  });

  router.add('POST', '/v1/security/recovery/rotate', async ({ body, user, session }) => {
    requirePassword(user);
    consumeReauth(store, body.reauthToken, user, session);
    const recoveryCode = newRecoveryCode();
    const recoveryHash = await slowHash(normaliseRecoveryCode(recoveryCode));
    store.run('UPDATE users SET recovery_hash = ? WHERE id = ?', recoveryHash, user.id);
    return { recoveryCode, oldCodeRevoked: true };
  });

  // An account must keep one way in: its last passkey goes only when a
  // password or a Google link remains.
  const assertNotLastMethod = (user) => {
    const fresh = store.get('SELECT password_hash, google_sub FROM users WHERE id = ?', user.id);
    if (!fresh.password_hash && !fresh.google_sub && passkeyCount(store, user.id) <= 1) throw new HttpError(409, LAST_METHOD);
  };

  router.add('DELETE', '/v1/security/passkeys/:id', ({ params, body, user, session }) => {
    const own = store.get('SELECT id FROM passkeys WHERE id = ? AND user_id = ?', params.id, user.id);
    if (!own) throw new HttpError(404, 'Passkey not found');
    assertNotLastMethod(user);
    consumeReauth(store, body.reauthToken, user, session);
    store.tx(() => {
      assertNotLastMethod(user);
      store.run('DELETE FROM passkeys WHERE id = ? AND user_id = ?', own.id, user.id);
    });
    return { ok: true };
  });

  router.add('DELETE', '/v1/security/sessions/:id', ({ params, body, user, session }) => {
    const own = store.get('SELECT id FROM sessions WHERE id = ? AND user_id = ? AND expires_at > ?', params.id, user.id, now());
    if (!own) throw new HttpError(404, 'Session not found');
    consumeReauth(store, body.reauthToken, user, session);
    revokeSession(store, own.id);
    live.closeEndedSessions();
    return { ok: true };
  });

  router.add('POST', '/v1/security/sessions/revoke-others', ({ body, user, session }) => {
    consumeReauth(store, body.reauthToken, user, session);
    const revoked = revokeOtherSessions(store, user.id, session.id);
    live.closeEndedSessions();
    return { revoked };
  });

  router.add('POST', '/v1/security/google/unlink', ({ body, user, session }) => {
    if (!user.google_sub) throw new HttpError(409, 'No Google account is linked');
    if (!user.password_hash && passkeyCount(store, user.id) === 0) throw new HttpError(409, 'Google is the only way to sign in to this account');
    consumeReauth(store, body.reauthToken, user, session);
    store.run("UPDATE users SET google_sub = NULL, google_email = '', google_linked_at = NULL WHERE id = ?", user.id);
    return { ok: true };
  });
}
