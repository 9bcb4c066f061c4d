// E-mail and password accounts: sign-up, sign-in, sign-out, recovery with the
// one-time code, and adding a password to a passkey-only account.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { slowHash, slowHashMatches, newRecoveryCode, normaliseRecoveryCode } from './secrets.js';
import { createUser, assertEmailFree, signInResult } from './accounts.js';
import { revokeSession, revokeUserSessions } from './sessions.js';
import { consumeReauth } from './reauth.js';

const WRONG_LOGIN = 'Invalid email or password';
const WRONG_RECOVERY = 'That email and recovery code do not match';

export function register(router, { store, live }) {
  router.add('POST', '/v1/auth/password/signup', async ({ body, req }) => {
    const email = check.email(body.email);
    const password = check.password(body.password);
    const displayName = check.text(body.displayName, 'Display name', { min: 1, max: 48 });
    const handle = check.handle(body.handle);
    const recoveryCode = newRecoveryCode();
    const [passwordHash, recoveryHash] = await Promise.all([slowHash(password), slowHash(normaliseRecoveryCode(recoveryCode))]);
    const userId = store.tx(() => createUser(store, { email, handle, displayName, passwordHash, recoveryHash }));
    return { ...signInResult(store, userId, req), recoveryCode };
  }, { auth: false });

  router.add('POST', '/v1/auth/password/login', async ({ body, req }) => {
    const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
    const password = typeof body.password === 'string' ? body.password : '';
    const user = email ? store.get('SELECT id, password_hash FROM users WHERE email = ?', email) : null;
    // Checked even without an account, so both failures take the same time.
    const ok = await slowHashMatches(password, user?.password_hash);
    if (!ok) throw new HttpError(401, WRONG_LOGIN);
    return signInResult(store, user.id, req);
  }, { auth: false });

  router.add('POST', '/v1/auth/logout', ({ session }) => {
    revokeSession(store, session.id);
    live.closeEndedSessions();
    return { ok: true };
  });

  router.add('POST', '/v1/auth/password/recover', async ({ body }) => {
    const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
    const code = typeof body.recoveryCode === 'string' ? normaliseRecoveryCode(body.recoveryCode) : '';
    const newPassword = check.password(body.newPassword, 'New password');
    const user = email ? store.get('SELECT id, recovery_hash FROM users WHERE email = ?', email) : null;
    const ok = code !== '' && await slowHashMatches(code, user?.recovery_hash);
    if (!ok) throw new HttpError(400, WRONG_RECOVERY);
    const replacement = newRecoveryCode();
    const [passwordHash, recoveryHash] = await Promise.all([slowHash(newPassword), slowHash(normaliseRecoveryCode(replacement))]);
    // The old code is spent only if it is still the stored one, so two
    // concurrent recoveries with the same code cannot both succeed.
    const changed = store.tx(() => {
      const result = store.run('UPDATE users SET password_hash = ?, recovery_hash = ? WHERE id = ? AND recovery_hash = ?',
        passwordHash, recoveryHash, user.id, user.recovery_hash);
      if (result.changes === 1) revokeUserSessions(store, user.id);
      return result.changes === 1;
    });
    if (!changed) throw new HttpError(400, WRONG_RECOVERY);
    live.closeEndedSessions();
    return { recoveryCode: replacement };
  }, { auth: false });

  router.add('POST', '/v1/auth/password/enable', async ({ body, user, session }) => {
    const email = check.email(body.email);
    const password = check.password(body.password);
    if (user.password_hash) throw new HttpError(409, 'This account already signs in with a password');
    assertEmailFree(store, email, user.id);
    consumeReauth(store, body.reauthToken, user, session);
    const recoveryCode = newRecoveryCode();
    const [passwordHash, recoveryHash] = await Promise.all([slowHash(password), slowHash(normaliseRecoveryCode(recoveryCode))]);
    store.tx(() => {
      assertEmailFree(store, email, user.id);
      store.run('UPDATE users SET email = ?, password_hash = ?, recovery_hash = ? WHERE id = ?', email, passwordHash, recoveryHash, user.id);
    });
    return { recoveryCode };
  });
}
