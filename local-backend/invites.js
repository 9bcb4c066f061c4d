// Time-limited invite links of a server, and joining by one. A code is 24
// random bytes in lower-case hex; it works until it is revoked or expires.
import { randomBytes } from 'node:crypto';
import { HttpError } from './router.js';
import * as check from './validate.js';
import { now } from './clock.js';
import { spaceAccess, requirePermission } from './access.js';
import { spaceRecord, addSpaceMember, isBanned } from './spaces.js';
import { recordAudit } from './audit.js';

const CODE = /^[0-9a-f]{48}$/;
const LIFETIME_HOURS = [1, 24, 168];
const MANAGE_INVITES = 'Invite management permission required';

const inviteRecord = (row) => ({ code: row.code, revoked: row.revoked === 1, expires_at: row.expires_at, created_at: row.created_at });

export function register(router, { store }) {
  const managed = (params, user) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageInvites', MANAGE_INVITES);
    return access;
  };

  router.add('GET', '/v1/spaces/:id/invites', ({ params, user }) => {
    const access = managed(params, user);
    const rows = store.all('SELECT * FROM server_invites WHERE space_id = ? ORDER BY created_at DESC, rowid DESC', access.space.id);
    return { invites: rows.map(inviteRecord) };
  });

  router.add('POST', '/v1/spaces/:id/invites', ({ params, body, user }) => {
    const access = managed(params, user);
    if (!LIFETIME_HOURS.includes(body.hours)) throw check.bad('hours must be 1, 24 or 168');
    const code = randomBytes(24).toString('hex');
    const t = now();
    store.run('INSERT INTO server_invites (code, space_id, created_by, created_at, expires_at) VALUES (?, ?, ?, ?, ?)',
      code, access.space.id, user.id, t, t + body.hours * 3600);
    recordAudit(store, access, 'invite.create', access.space.id, { hours: body.hours });
    return { invite: inviteRecord(store.get('SELECT * FROM server_invites WHERE code = ?', code)) };
  });

  router.add('DELETE', '/v1/spaces/:id/invites/:code', ({ params, user }) => {
    const access = managed(params, user);
    const revoked = store.run('UPDATE server_invites SET revoked = 1 WHERE code = ? AND space_id = ?', params.code, access.space.id);
    if (revoked.changes !== 1) throw new HttpError(404, 'Invite not found');
    recordAudit(store, access, 'invite.revoke', access.space.id, {});
    return { ok: true };
  });

  // A member who joins again just gets the server back.
  router.add('POST', '/v1/server-invites/:code/join', ({ params, user }) => {
    if (!CODE.test(params.code)) throw check.bad('Paste a valid Velmo invite link or code');
    const invite = store.get('SELECT * FROM server_invites WHERE code = ?', params.code);
    if (!invite) throw new HttpError(404, 'This invite does not exist');
    if (invite.revoked === 1) throw new HttpError(410, 'This invite was revoked');
    if (invite.expires_at <= now()) throw new HttpError(410, 'This invite has expired');
    // A refusal here is a 403, never a 401: the person stays signed in.
    if (isBanned(store, invite.space_id, user.id)) throw new HttpError(403, 'You are banned from this server');
    addSpaceMember(store, invite.space_id, user.id);
    return { space: spaceRecord(spaceAccess(store, invite.space_id, user)) };
  });
}
