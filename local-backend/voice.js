// Voice rooms over HTTP: a server's rooms with who is in them, and the ICE
// servers a caller may use. The calls themselves run on the live hub's voice
// mode (voice-live.js), which keeps the rosters.
import * as check from './validate.js';
import { spaceAccess, requirePermission, visibleTargets } from './access.js';
import { voiceAccess } from './voice-live.js';

// No relay server runs here, and none is ever named with a built-in password:
// callers reach each other directly or not at all.
const ICE_CONFIG = { iceServers: [], relayConfigured: false, relayStatus: 'not-configured' };

export function register(router, { store, voice }) {
  router.add('GET', '/v1/spaces/:id/voice-rooms', ({ params, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'view', 'You cannot view this server\u2019s channels');
    const rows = store.all(
      `SELECT v.id, v.name, COALESCE(cat.name, '') AS category_name
         FROM voice_rooms v LEFT JOIN categories cat ON cat.id = v.category_id
        WHERE v.space_id = ? ORDER BY COALESCE(cat.position, -1), v.position`,
      access.space.id,
    );
    return {
      rooms: visibleTargets(store, access, 'voice', rows).map(({ row, can }) => ({
        ...row, can_connect: can('connect'), participants: voice.participants('voice', row.id),
      })),
    };
  });

  router.add('POST', '/v1/voice/ice', ({ body, user }) => {
    const type = check.oneOf(body.type, 'type', ['voice', 'group']);
    voiceAccess(store, type, check.text(body.id, 'id', { min: 1, max: 100 }), user);
    return { ...ICE_CONFIG, iceServers: [] };
  });
}
