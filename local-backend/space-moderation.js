// Kicks, bans and the end of a server. A ban ends the membership and keeps
// the person from joining again until it is lifted; their messages stay.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { now } from './clock.js';
import { findUser } from './records.js';
import { spaceAccess, requirePermission } from './access.js';
import { recordAudit } from './audit.js';
import { memberOf, requireBelow } from './space-roles.js';
import { removeSpaceMember } from './spaces.js';

const reasonOf = (value) => check.text(value ?? '', 'Reason', { max: 300 });

export function register(router, { store, chat, voice }) {
  const recheck = (spaceId) => { chat.recheck({ spaceId }); voice.recheck({ spaceId }); };
  const moderator = (params, user, key, message) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, key, message);
    return access;
  };

  router.add('DELETE', '/v1/spaces/:id/members/:userId', ({ params, body, user }) => {
    const access = moderator(params, user, 'kick', 'Kick permission required');
    const target = memberOf(store, access.space.id, params.userId);
    requireBelow(access, target);
    const reason = reasonOf(body.reason);
    store.tx(() => {
      removeSpaceMember(store, access.space.id, target.user_id);
      recordAudit(store, access, 'member.kick', target.user_id, { name: findUser(store, 'id', target.user_id)?.handle, reason });
    });
    recheck(access.space.id);
    return { ok: true };
  });

  router.add('GET', '/v1/spaces/:id/bans', ({ params, user }) => {
    const access = moderator(params, user, 'ban', 'Ban permission required');
    const bans = store.all(
      `SELECT b.user_id, u.display_name, u.handle, b.reason FROM space_bans b JOIN users u ON u.id = b.user_id
        WHERE b.space_id = ? ORDER BY b.created_at DESC, u.handle`,
      access.space.id,
    );
    return { bans };
  });

  // A person who is not a member (any more) can be banned too.
  router.add('POST', '/v1/spaces/:id/bans', ({ params, body, user }) => {
    const access = moderator(params, user, 'ban', 'Ban permission required');
    const person = findUser(store, 'id', check.text(body.userId, 'userId', { min: 1, max: 100 }));
    if (!person) throw new HttpError(404, 'No Velmo member has that id');
    const isMember = store.get('SELECT 1 FROM space_members WHERE space_id = ? AND user_id = ?', access.space.id, person.id);
    requireBelow(access, isMember ? memberOf(store, access.space.id, person.id) : { user_id: person.id, role: 'member', rank: 0 });
    const reason = reasonOf(body.reason);
    store.tx(() => {
      removeSpaceMember(store, access.space.id, person.id);
      store.run('INSERT OR REPLACE INTO space_bans (space_id, user_id, reason, created_at) VALUES (?, ?, ?, ?)', access.space.id, person.id, reason, now());
      recordAudit(store, access, 'member.ban', person.id, { name: person.handle, reason });
    });
    recheck(access.space.id);
    return { ok: true };
  });

  router.add('DELETE', '/v1/spaces/:id/bans/:userId', ({ params, user }) => {
    const access = moderator(params, user, 'ban', 'Ban permission required');
    const person = findUser(store, 'id', params.userId);
    const lifted = store.run('DELETE FROM space_bans WHERE space_id = ? AND user_id = ?', access.space.id, params.userId);
    if (lifted.changes !== 1) throw new HttpError(404, 'Ban not found');
    recordAudit(store, access, 'member.unban', params.userId, { name: person?.handle });
    return { ok: true };
  });

  // Messages and uploads carry no key to their channel, so they go explicitly;
  // everything else of the server follows its row.
  router.add('DELETE', '/v1/spaces/:id', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    if (access.role !== 'owner') throw new HttpError(403, 'Only the server owner can delete the server');
    if (body.confirm !== access.space.name) throw check.bad('The confirmation does not match');
    const spaceId = access.space.id;
    store.tx(() => {
      const inServer = "room_type = 'channel' AND room_id IN (SELECT id FROM channels WHERE space_id = ?)";
      store.run(`DELETE FROM attachments WHERE ${inServer}`, spaceId);
      store.run(`DELETE FROM messages WHERE ${inServer}`, spaceId);
      store.run('DELETE FROM spaces WHERE id = ?', spaceId);
    });
    recheck(spaceId);
    return { ok: true };
  });
}
