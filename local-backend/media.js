// Profile and group pictures under /v1/media/{kind}/{id}/{variant}. Any
// signed-in member may see a person's pictures; only members see a group's.
// Uploads are checked by their bytes and kept with a revision that only grows.
import { HttpError, bytesReply } from './router.js';
import { groupAccess, isStaffRole } from './access.js';
import { decodeBase64, checkPicture } from './images.js';

const CAPS = { avatar: 262144, banner: 819200 };
const VARIANTS = { user: ['avatar', 'banner'], group: ['avatar'] };

export function register(router, { store }) {
  function target(params, user, { write }) {
    const { kind, id, variant } = params;
    if (!VARIANTS[kind]?.includes(variant)) throw new HttpError(404, 'Not found');
    if (kind === 'user') {
      if (write && id !== user.id) throw new HttpError(403, 'You can only change your own pictures');
      if (!write && !store.get('SELECT 1 FROM users WHERE id = ?', id)) throw new HttpError(404, 'No picture stored');
    } else {
      const access = groupAccess(store, id, user);
      if (write && (access.group.is_direct || !isStaffRole(access.role))) throw new HttpError(403, 'Only group owners and admins can change the group picture');
    }
    return { kind, id, variant };
  }

  const PATH = '/v1/media/:kind/:id/:variant';

  router.add('GET', PATH, ({ params, user }) => {
    const t = target(params, user, { write: false });
    const row = store.get('SELECT mime, bytes FROM media WHERE owner_kind = ? AND owner_id = ? AND variant = ? AND bytes IS NOT NULL', t.kind, t.id, t.variant);
    if (!row) throw new HttpError(404, 'No picture stored');
    return bytesReply(row.bytes, row.mime);
  });

  router.add('POST', PATH, ({ params, body, user }) => {
    const t = target(params, user, { write: true });
    const label = t.variant === 'banner' ? 'The banner' : 'The picture';
    // The stored type is the one the client named, so it must be named and
    // must be the bytes' own.
    if (typeof body.mime !== 'string') throw new HttpError(400, `${label} needs its type`);
    const bytes = decodeBase64(body.data, label);
    const mime = checkPicture(bytes, body.mime, CAPS[t.variant], label);
    // The revision keeps growing across removals, so an old picture's cache key is never reused.
    const rev = store.tx(() => {
      const prev = store.get('SELECT rev FROM media WHERE owner_kind = ? AND owner_id = ? AND variant = ?', t.kind, t.id, t.variant);
      const next = (prev?.rev || 0) + 1;
      store.run(`INSERT INTO media (owner_kind, owner_id, variant, rev, mime, bytes) VALUES (?, ?, ?, ?, ?, ?)
                 ON CONFLICT (owner_kind, owner_id, variant) DO UPDATE SET rev = excluded.rev, mime = excluded.mime, bytes = excluded.bytes`,
      t.kind, t.id, t.variant, next, mime, bytes);
      return next;
    });
    return { rev };
  }, { bodyLimit: 1200 * 1024 });

  router.add('DELETE', PATH, ({ params, user }) => {
    const t = target(params, user, { write: true });
    store.run('UPDATE media SET mime = NULL, bytes = NULL WHERE owner_kind = ? AND owner_id = ? AND variant = ?', t.kind, t.id, t.variant);
    return { ok: true };
  });
}
