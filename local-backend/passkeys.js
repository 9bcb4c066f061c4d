// Passkeys, verified for real: sign-up and sign-in by username, sign-in with
// a discoverable credential, adding a passkey to an account, and passkey
// re-authentication. Each ceremony's challenge is stored under a challengeId,
// expires after five minutes and can be used once.
import {
  generateRegistrationOptions, verifyRegistrationResponse,
  generateAuthenticationOptions, verifyAuthenticationResponse,
} from '@simplewebauthn/server';
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { findUser } from './records.js';
import { createUser, assertHandleFree, signInResult } from './accounts.js';
import { consumeReauth, issueReauth } from './reauth.js';

const RP_ID = 'localhost';
const RP_NAME = 'Velmo';
const CHALLENGE_SECONDS = 300;
const FAILED = 'Passkey could not be verified';

export function register(router, app) {
  const { store } = app;

  function saveChallenge(purpose, options, userId = null, pending = {}) {
    const challengeId = newId();
    store.run('INSERT INTO challenges (id, purpose, challenge, user_id, pending, expires_at) VALUES (?, ?, ?, ?, ?, ?)',
      challengeId, purpose, options.challenge, userId, JSON.stringify(pending), now() + CHALLENGE_SECONDS);
    return { options, challengeId };
  }

  // Removes the challenge whatever happens next, so it cannot be tried twice.
  function takeChallenge(challengeId, purpose, userId = null) {
    if (typeof challengeId !== 'string') throw check.bad('challengeId is required');
    const row = store.tx(() => {
      const found = store.get('SELECT * FROM challenges WHERE id = ?', challengeId);
      store.run('DELETE FROM challenges WHERE id = ?', challengeId);
      return found;
    });
    if (!row || row.purpose !== purpose || row.expires_at <= now() || (userId && row.user_id !== userId)) {
      throw new HttpError(400, 'This passkey request expired. Try again.');
    }
    return { ...row, pending: JSON.parse(row.pending) };
  }

  const credentialOf = (body) => {
    if (!body.credential || typeof body.credential !== 'object' || typeof body.credential.id !== 'string') {
      throw check.bad('credential is required');
    }
    return body.credential;
  };

  const allowList = (userId) => store.all('SELECT id, transports FROM passkeys WHERE user_id = ?', userId)
    .map((p) => ({ id: p.id, transports: JSON.parse(p.transports) }));

  async function registrationOptions(user, excludeUserId = null) {
    return generateRegistrationOptions({
      rpName: RP_NAME,
      rpID: RP_ID,
      userName: user.handle,
      userDisplayName: user.displayName,
      userID: Buffer.from(user.webauthnUserId, 'base64url'),
      attestationType: 'none',
      excludeCredentials: excludeUserId ? allowList(excludeUserId) : [],
      authenticatorSelection: { residentKey: 'required', userVerification: 'preferred' },
    });
  }

  // Runs one of the library's checks with this relying party's expectations
  // (challenge, origins, rp id); every kind of failure is the same 400.
  async function verified(verify, challenge, fields) {
    let result;
    try {
      result = await verify({
        expectedChallenge: challenge.challenge,
        expectedOrigin: app.websiteOrigins,
        expectedRPID: RP_ID,
        requireUserVerification: false,
        ...fields,
      });
    } catch {
      throw new HttpError(400, FAILED);
    }
    if (!result.verified) throw new HttpError(400, FAILED);
    return result;
  }

  async function verifyNewPasskey(challenge, credential) {
    const result = await verified(verifyRegistrationResponse, challenge, { response: credential });
    const { credential: c } = result.registrationInfo;
    return { id: c.id, publicKey: Buffer.from(c.publicKey), counter: c.counter, transports: c.transports || [] };
  }

  // The first free "Passkey N" of the account, so its passkeys keep telling apart.
  function nextLabel(userId) {
    const used = new Set(store.all('SELECT label FROM passkeys WHERE user_id = ?', userId).map((p) => p.label));
    let n = 1;
    while (used.has(`Passkey ${n}`)) n += 1;
    return `Passkey ${n}`;
  }

  function storePasskey(userId, passkey) {
    if (store.get('SELECT 1 FROM passkeys WHERE id = ?', passkey.id)) throw new HttpError(409, 'That passkey is already registered');
    store.run('INSERT INTO passkeys (id, user_id, public_key, counter, transports, label, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
      passkey.id, userId, passkey.publicKey, passkey.counter, JSON.stringify(passkey.transports), nextLabel(userId), now());
  }

  // Checks an assertion against one of the user's stored passkeys (any of
  // them when userId is null) and moves its signature counter forward.
  async function verifyAssertion(challenge, credential, userId) {
    const passkey = store.get('SELECT * FROM passkeys WHERE id = ?', credential.id);
    if (!passkey || (userId && passkey.user_id !== userId)) throw new HttpError(400, 'That passkey is not registered with Velmo');
    const owner = store.get('SELECT webauthn_user_id FROM users WHERE id = ?', passkey.user_id);
    const userHandle = credential.response?.userHandle;
    if (userHandle && userHandle !== owner.webauthn_user_id) throw new HttpError(400, FAILED);
    const result = await verified(verifyAuthenticationResponse, challenge, {
      response: credential,
      credential: { id: passkey.id, publicKey: new Uint8Array(passkey.public_key), counter: passkey.counter, transports: JSON.parse(passkey.transports) },
    });
    store.run('UPDATE passkeys SET counter = ?, last_used_at = ? WHERE id = ?', result.authenticationInfo.newCounter, now(), passkey.id);
    return passkey.user_id;
  }

  // Sign-up with a passkey: the account is made only once the passkey verifies.
  router.add('POST', '/v1/auth/register/options', async ({ body }) => {
    const handle = check.handle(body.handle, { allowAt: true });
    const displayName = check.text(body.displayName ?? handle, 'Display name', { min: 1, max: 48 });
    assertHandleFree(store, handle);
    const userId = newId();
    const pending = { handle, displayName, userId, webauthnUserId: Buffer.from(userId).toString('base64url') };
    return saveChallenge('register', await registrationOptions(pending), null, pending);
  }, { auth: false });

  router.add('POST', '/v1/auth/register/verify', async ({ body, req }) => {
    const challenge = takeChallenge(body.challengeId, 'register');
    const passkey = await verifyNewPasskey(challenge, credentialOf(body));
    const { handle, displayName, userId, webauthnUserId } = challenge.pending;
    store.tx(() => {
      createUser(store, { id: userId, handle, displayName, webauthnUserId });
      storePasskey(userId, passkey);
    });
    return signInResult(store, userId, req);
  }, { auth: false });

  router.add('POST', '/v1/auth/login/options', async ({ body }) => {
    const user = findUser(store, 'handle', check.handle(body.handle, { allowAt: true }));
    if (!user) throw new HttpError(404, 'No Velmo account uses that username');
    const allowCredentials = allowList(user.id);
    if (allowCredentials.length === 0) throw new HttpError(400, 'This account has no passkey. Sign in with email and password.');
    const options = await generateAuthenticationOptions({ rpID: RP_ID, allowCredentials, userVerification: 'preferred' });
    return saveChallenge('login', options, user.id);
  }, { auth: false });

  router.add('POST', '/v1/auth/login/verify', async ({ body, req }) => {
    const credential = credentialOf(body);
    const challenge = takeChallenge(body.challengeId, 'login');
    return signInResult(store, await verifyAssertion(challenge, credential, challenge.user_id), req);
  }, { auth: false });

  router.add('POST', '/v1/auth/passkey/discover/options', async () => {
    const options = await generateAuthenticationOptions({ rpID: RP_ID, allowCredentials: [], userVerification: 'preferred' });
    return saveChallenge('discover', options);
  }, { auth: false });

  router.add('POST', '/v1/auth/passkey/discover/verify', async ({ body, req }) => {
    const credential = credentialOf(body);
    const challenge = takeChallenge(body.challengeId, 'discover');
    return signInResult(store, await verifyAssertion(challenge, credential, null), req);
  }, { auth: false });

  // Adding a passkey to a signed-in account is a sign-in change: it needs a fresh proof.
  router.add('POST', '/v1/auth/passkey/options', async ({ body, user, session }) => {
    consumeReauth(store, body.reauthToken, user, session);
    const options = await registrationOptions({ handle: user.handle, displayName: user.display_name, webauthnUserId: user.webauthn_user_id }, user.id);
    return saveChallenge('add', options, user.id);
  });

  router.add('POST', '/v1/auth/passkey/verify', async ({ body, user }) => {
    const credential = credentialOf(body);
    const challenge = takeChallenge(body.challengeId, 'add', user.id);
    const passkey = await verifyNewPasskey(challenge, credential);
    store.tx(() => storePasskey(user.id, passkey));
    return { ok: true };
  });

  router.add('POST', '/v1/security/reauth/passkey/options', async ({ user }) => {
    const allowCredentials = allowList(user.id);
    if (allowCredentials.length === 0) throw new HttpError(400, 'This account has no passkey');
    const options = await generateAuthenticationOptions({ rpID: RP_ID, allowCredentials, userVerification: 'preferred' });
    return saveChallenge('reauth', options, user.id);
  });

  router.add('POST', '/v1/security/reauth/passkey/verify', async ({ body, user, session }) => {
    const credential = credentialOf(body);
    const challenge = takeChallenge(body.challengeId, 'reauth', user.id);
    await verifyAssertion(challenge, credential, user.id);
    return issueReauth(store, user, session);
  });
}
