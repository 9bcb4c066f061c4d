// Safety, support and account data: blocks, member reports, support requests,
// the account data export and the deletion request. Every list holds only the
// caller's own entries; nothing here deletes an account.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newId } from './secrets.js';
import { now } from './clock.js';
import { findUser, ownProfile, person, USER_COLUMNS } from './records.js';
import { consumeReauth } from './reauth.js';
import { storedPreferences } from './preferences.js';
import { endContact } from './friends.js';

export const REPORT_CATEGORIES = ['harassment', 'spam', 'impersonation', 'threats', 'hateful_conduct', 'unsafe_content', 'other'];
export const SUPPORT_TOPICS = ['bug', 'account', 'privacy', 'accessibility', 'other'];
const DETAIL_MAX = 2000;
const EXPORT_MESSAGES = 500;
// A deletion request in one of these states is still open.
export const OPEN_DELETION = ['requested', 'processing'];

// Another member named by handle, as people type it (one leading "@").
function otherMember(store, raw, self) {
  const member = findUser(store, 'handle', check.handle(raw, { allowAt: true }));
  if (!member) throw new HttpError(404, 'No Velmo member uses that username');
  if (member.id === self.id) throw check.bad('You cannot do that to your own account');
  return member;
}

const openDeletion = (store, userId) =>
  store.get(`SELECT * FROM deletion_requests WHERE user_id = ? AND status IN (${OPEN_DELETION.map(() => '?').join(', ')}) ORDER BY seq DESC`, userId, ...OPEN_DELETION);

const deletionRecord = (row) => (row ? { id: row.id, status: row.status, requested_at: row.requested_at } : null);

// Everything the account holds of its own, and nothing that signs in: no
// password, recovery, session or proof hashes.
function accountSnapshot(store, user) {
  const messages = store.all(
    'SELECT id, room_type, room_id, body, created_at, edited_at FROM messages WHERE sender_id = ? ORDER BY seq DESC LIMIT ?',
    user.id, EXPORT_MESSAGES + 1,
  );
  const partial = messages.length > EXPORT_MESSAGES;
  return {
    exported_at: now(),
    partial,
    profile: ownProfile(user),
    preferences: storedPreferences(store, user.id),
    sessions: store.all('SELECT id, client, created_at, expires_at FROM sessions WHERE user_id = ? ORDER BY created_at', user.id),
    passkeys: store.all('SELECT id, created_at, last_used_at FROM passkeys WHERE user_id = ? ORDER BY created_at', user.id),
    google_linked: Boolean(user.google_sub),
    servers: store.all('SELECT s.id, s.name, m.role, m.joined_at FROM space_members m JOIN spaces s ON s.id = m.space_id WHERE m.user_id = ? ORDER BY m.joined_at', user.id),
    groups: store.all('SELECT g.id, g.name, g.is_direct, m.role, m.joined_at FROM group_members m JOIN groups g ON g.id = m.group_id WHERE m.user_id = ? ORDER BY m.joined_at', user.id),
    messages: messages.slice(0, EXPORT_MESSAGES).reverse(),
    blocks: store.all('SELECT u.handle, b.created_at FROM user_blocks b JOIN users u ON u.id = b.blocked_id WHERE b.blocker_id = ? ORDER BY b.created_at', user.id),
    reports: store.all('SELECT id, category, detail, status, created_at FROM safety_reports WHERE reporter_id = ? ORDER BY seq', user.id),
    support_requests: store.all('SELECT id, category, detail, status, created_at FROM support_requests WHERE user_id = ? ORDER BY seq', user.id),
    deletion_requests: store.all('SELECT id, status, requested_at FROM deletion_requests WHERE user_id = ? ORDER BY seq', user.id),
  };
}

export function register(router, app) {
  const { store, chat, voice } = app;
  // Direct conversations between the two people gain or lose access at once,
  // so their open sockets are checked again and a call between them ends.
  function recheckDirect(a, b) {
    const rows = store.all(
      `SELECT g.id FROM groups g JOIN group_members x ON x.group_id = g.id AND x.user_id = ?
         JOIN group_members y ON y.group_id = g.id AND y.user_id = ? WHERE g.is_direct = 1`, a, b,
    );
    for (const { id } of rows) {
      chat.recheck({ groupId: id });
      voice.recheck({ groupId: id });
      app.directCalls.endInGroup(id);
    }
  }

  router.add('GET', '/v1/safety/blocks', ({ user }) => ({
    blocks: store.all(
      `SELECT ${USER_COLUMNS} FROM user_blocks b JOIN users u ON u.id = b.blocked_id WHERE b.blocker_id = ? ORDER BY b.created_at, u.handle`, user.id,
    ).map(person),
  }));

  router.add('POST', '/v1/safety/blocks', ({ body, user }) => {
    const member = otherMember(store, body.handle, user);
    store.tx(() => {
      store.run('INSERT OR IGNORE INTO user_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)', user.id, member.id, now());
      endContact(store, user.id, member.id);
    });
    recheckDirect(user.id, member.id);
    return { ok: true, blocked: person(member) };
  });

  router.add('DELETE', '/v1/safety/blocks/:userId', ({ params, user }) => {
    const removed = store.run('DELETE FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?', user.id, params.userId).changes === 1;
    if (!removed) throw new HttpError(404, 'That member is not blocked');
    return { ok: true };
  });

  router.add('GET', '/v1/safety/reports', ({ user }) => ({
    reports: store.all('SELECT id, category, status, created_at FROM safety_reports WHERE reporter_id = ? ORDER BY seq DESC', user.id),
  }));

  router.add('POST', '/v1/safety/reports', ({ body, user }) => {
    const target = otherMember(store, body.handle, user);
    const category = check.oneOf(body.category, 'Reason', REPORT_CATEGORIES);
    const detail = check.text(body.details, 'Details', { max: DETAIL_MAX });
    store.run(
      'INSERT INTO safety_reports (id, reporter_id, target_id, category, detail, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
      newId(), user.id, target.id, category, detail, 'open', now(),
    );
    return { ok: true, note: 'Report received. Operators review reports in the order they arrive.' };
  });

  router.add('GET', '/v1/support', ({ user }) => ({
    requests: store.all('SELECT id, category, status, created_at FROM support_requests WHERE user_id = ? ORDER BY seq DESC', user.id),
  }));

  router.add('POST', '/v1/support', ({ body, user }) => {
    const category = check.oneOf(body.category, 'Topic', SUPPORT_TOPICS);
    const detail = check.text(body.details, 'Description', { min: 1, max: DETAIL_MAX });
    store.run(
      'INSERT INTO support_requests (id, user_id, category, detail, status, created_at) VALUES (?, ?, ?, ?, ?, ?)',
      newId(), user.id, category, detail, 'open', now(),
    );
    return { ok: true, note: 'Support request saved. Staffed live support is not yet available.' };
  });

  router.add('POST', '/v1/account/export', ({ body, user, session }) => {
    consumeReauth(store, body.reauthToken, user, session);
    return accountSnapshot(store, user);
  });

  router.add('GET', '/v1/account/deletion-request', ({ user }) => ({
    request: deletionRecord(store.get('SELECT * FROM deletion_requests WHERE user_id = ? ORDER BY seq DESC', user.id)),
  }));

  router.add('POST', '/v1/account/deletion-request', ({ body, user, session }) => {
    if (body.confirm !== user.handle) throw check.bad('Type your exact username to request deletion');
    if (openDeletion(store, user.id)) throw new HttpError(409, 'A deletion request is already open');
    consumeReauth(store, body.reauthToken, user, session);
    const t = now();
    store.run('INSERT INTO deletion_requests (id, user_id, status, requested_at, updated_at) VALUES (?, ?, ?, ?, ?)', newId(), user.id, 'requested', t, t);
    return { ok: true, note: 'Deletion request recorded. It is not processed automatically.' };
  });

  router.add('DELETE', '/v1/account/deletion-request', ({ body, user, session }) => {
    const open = openDeletion(store, user.id);
    if (!open || open.status !== 'requested') throw new HttpError(409, 'No deletion request can be cancelled');
    consumeReauth(store, body.reauthToken, user, session);
    store.run('UPDATE deletion_requests SET status = ?, updated_at = ? WHERE id = ?', 'cancelled', now(), open.id);
    return { ok: true, note: 'Deletion request cancelled.' };
  });
}
