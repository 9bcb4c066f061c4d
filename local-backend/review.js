// The operators' review inbox: open member reports, support requests and
// deletion requests, and the status changes an operator may make. Every route
// answers 403 to anyone who is not an operator; every change is audited.
//
// "Open" means not yet finished: a report or support request that is "open"
// or "reviewing", a deletion request that is "requested" or "processing". An
// item in review therefore stays in its queue until it is closed or resolved.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { now } from './clock.js';

const NOTE_MAX = 1000;

const QUEUES = {
  reports: {
    table: 'safety_reports',
    open: ['open', 'reviewing'],
    statuses: ['reviewing', 'closed'],
    select: `SELECT r.id, r.category, rep.handle AS reporter_handle, tgt.handle AS target_handle, r.created_at, r.status, r.detail
               FROM safety_reports r JOIN users rep ON rep.id = r.reporter_id JOIN users tgt ON tgt.id = r.target_id`,
  },
  support: {
    table: 'support_requests',
    open: ['open', 'reviewing'],
    statuses: ['reviewing', 'resolved'],
    select: `SELECT r.id, r.category, u.handle AS submitter_handle, r.created_at, r.status, r.detail
               FROM support_requests r JOIN users u ON u.id = r.user_id`,
  },
  deletions: {
    table: 'deletion_requests',
    open: ['requested', 'processing'],
    statuses: ['processing'],
    select: `SELECT r.id, u.handle AS requester_handle, r.requested_at, r.status
               FROM deletion_requests r JOIN users u ON u.id = r.user_id`,
  },
};

const inList = (values) => `(${values.map(() => '?').join(', ')})`;

export const isOperator = (store, userId) => Boolean(store.get('SELECT 1 FROM operators WHERE user_id = ?', userId));

function queueOf(name) {
  if (!Object.hasOwn(QUEUES, name)) throw new HttpError(404, 'Unknown review queue');
  return QUEUES[name];
}

export function register(router, { store }) {
  // Every route of the inbox, behind the operator check.
  const operatorRoute = (method, pattern, handler) =>
    router.add(method, pattern, (ctx) => {
      if (!isOperator(store, ctx.user.id)) throw new HttpError(403, 'Only Velmo operators can use the review inbox');
      return handler(ctx);
    });

  operatorRoute('GET', '/v1/platform/review/status', () => ({ operator: true }));

  operatorRoute('GET', '/v1/platform/review/summary', () => Object.fromEntries(
    Object.entries(QUEUES).map(([name, q]) => [name, store.get(`SELECT COUNT(*) AS n FROM ${q.table} WHERE status IN ${inList(q.open)}`, ...q.open).n]),
  ));

  operatorRoute('GET', '/v1/platform/review/:queue', ({ params, query }) => {
    const q = queueOf(params.queue);
    const wanted = query.get('status') ?? 'open';
    const statuses = wanted === 'open' ? q.open : [check.oneOf(wanted, 'status', [...q.open, ...q.statuses])];
    return { items: store.all(`${q.select} WHERE r.status IN ${inList(statuses)} ORDER BY r.seq`, ...statuses) };
  });

  operatorRoute('PATCH', '/v1/platform/review/:queue/:id', ({ params, body, user }) => {
    const q = queueOf(params.queue);
    const status = check.oneOf(body.status, 'status', q.statuses);
    const note = check.text(body.note, 'Note', { max: NOTE_MAX });
    store.tx(() => {
      const row = store.get(`SELECT id, status FROM ${q.table} WHERE id = ?`, params.id);
      if (!row) throw new HttpError(404, 'Review item not found');
      if (!q.open.includes(row.status)) throw new HttpError(409, 'This item is already finished');
      store.run(`UPDATE ${q.table} SET status = ? WHERE id = ?`, status, row.id);
      store.run(
        'INSERT INTO review_audit (operator_id, queue, item_id, old_status, new_status, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
        user.id, params.queue, row.id, row.status, status, note, now(),
      );
    });
    return { ok: true };
  });
}
