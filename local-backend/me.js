// The signed-in user's own profile: GET /v1/me and PATCH /v1/profile.
import { findUser, ownProfile } from './records.js';
import * as check from './validate.js';

const STATUSES = ['available', 'away', 'busy', 'invisible'];

export function register(router, { store }) {
  router.add('GET', '/v1/me', ({ user }) => ({ profile: ownProfile(user) }));

  router.add('PATCH', '/v1/profile', ({ body, user }) => {
    const displayName = check.text(body.displayName, 'Display name', { min: 1, max: 48, optional: true });
    const about = check.text(body.about, 'About', { max: 300, optional: true });
    const status = body.status === undefined ? undefined : check.oneOf(body.status, 'Status', STATUSES);
    store.run(
      'UPDATE users SET display_name = COALESCE(?, display_name), about = COALESCE(?, about), status = COALESCE(?, status) WHERE id = ?',
      displayName ?? null, about ?? null, status ?? null, user.id,
    );
    return { profile: ownProfile(findUser(store, 'id', user.id)) };
  });
}
