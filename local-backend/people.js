// Looking up another member by exact handle.
import { findUser, person } from './records.js';

export function register(router, { store }) {
  router.add('GET', '/v1/people', ({ query }) => {
    let handle = String(query.get('handle') || '').trim().toLowerCase();
    if (handle.startsWith('@')) handle = handle.slice(1);
    const user = /^[a-z0-9_]{3,24}$/.test(handle) ? findUser(store, 'handle', handle) : null;
    return { user: user ? person(user) : null };
  });
}
