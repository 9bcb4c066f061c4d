// A server's administration history: one recording function that every
// administration write calls, and the list its auditors read (newest first,
// times in Unix seconds like every other time the backend sends).
import { now } from './clock.js';
import { spaceAccess, requirePermission } from './access.js';

const LIST_CAP = 500;

// `details` is an object of further facts; its `name` names the target.
export function recordAudit(store, access, action, targetId, details = {}) {
  store.run('INSERT INTO audit_events (space_id, actor_id, action, target_id, details, created_at) VALUES (?, ?, ?, ?, ?, ?)',
    access.space.id, access.userId, action, String(targetId ?? ''), JSON.stringify(details), now());
}

export function register(router, { store }) {
  router.add('GET', '/v1/spaces/:id/audit', ({ params, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'viewAudit', 'Audit log permission required');
    const events = store.all(
      `SELECT a.action, COALESCE(u.display_name, '') AS actor_name, a.created_at, a.target_id, a.details
         FROM audit_events a LEFT JOIN users u ON u.id = a.actor_id
        WHERE a.space_id = ? ORDER BY a.seq DESC LIMIT ?`,
      access.space.id, LIST_CAP,
    );
    return { events };
  });
}
