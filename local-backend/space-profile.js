// A server's public profile (tagline, tag, traits and banner) and its real
// activity counts.
import { HttpError } from './router.js';
import * as check from './validate.js';
import { now } from './clock.js';
import { spaceAccess, requirePermission } from './access.js';
import { recordAudit } from './audit.js';
import { decodeBase64, sniffPicture } from './images.js';

export const BANNER_PALETTES = ['ivory', 'coral', 'sunset', 'gold', 'orchid', 'sky', 'mint', 'forest', 'slate'];
const TAG = /^[A-Z0-9]{2,4}$/;
const BANNER = /^data:(image\/(?:webp|jpeg|png));base64,([A-Za-z0-9+/=]+)$/;
const BANNER_MAX_CHARS = 160000;
const WEEK = 7 * 24 * 3600;

const EMPTY = { tagline: '', serverTag: '', traits: [], bannerColor: 'ivory', bannerData: '' };

function profileOf(store, spaceId) {
  const row = store.get('SELECT * FROM space_profiles WHERE space_id = ?', spaceId);
  if (!row) return { ...EMPTY };
  return { tagline: row.tagline, serverTag: row.server_tag, traits: JSON.parse(row.traits), bannerColor: row.banner_color, bannerData: row.banner_data };
}

// A banner is a data address of a real WebP, JPEG or PNG picture, whose
// bytes agree with the type it names; '' for none.
function bannerOf(value) {
  if (value === undefined || value === null || value === '') return '';
  if (typeof value !== 'string' || value.length >= BANNER_MAX_CHARS) throw check.bad('The banner must be a WebP, JPEG or PNG picture under 160,000 characters');
  const m = BANNER.exec(value);
  if (!m || sniffPicture(decodeBase64(m[2], 'The banner')) !== m[1]) throw check.bad('The banner must be a WebP, JPEG or PNG picture');
  return value;
}

function profileFields(body) {
  const tagline = check.text(body.tagline ?? '', 'Tagline', { max: 120 });
  const serverTag = check.text(body.serverTag ?? '', 'Server tag', { max: 4 });
  if (serverTag && !TAG.test(serverTag)) throw check.bad('The server tag must be 2 to 4 capital letters or digits');
  const traits = body.traits ?? [];
  if (!Array.isArray(traits) || traits.length > 5) throw check.bad('A server has at most five traits');
  const cleaned = traits.map((t) => check.text(t, 'Trait', { max: 24 })).filter(Boolean);
  const bannerData = bannerOf(body.bannerData);
  const bannerColor = body.bannerColor === undefined ? 'ivory' : check.oneOf(body.bannerColor, 'Banner color', [...BANNER_PALETTES, 'custom']);
  return { tagline, serverTag, traits: cleaned, bannerColor, bannerData };
}

export function register(router, { store }) {
  router.add('GET', '/v1/spaces/:id/profile', ({ params, user }) => ({ profile: profileOf(store, spaceAccess(store, params.id, user).space.id) }));

  router.add('PATCH', '/v1/spaces/:id/profile', ({ params, body, user }) => {
    const access = spaceAccess(store, params.id, user);
    requirePermission(access, 'manageServer', 'Server management permission required');
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new HttpError(400, 'Send the profile as an object');
    const p = profileFields(body);
    store.tx(() => {
      store.run(`INSERT INTO space_profiles (space_id, tagline, server_tag, traits, banner_color, banner_data) VALUES (?, ?, ?, ?, ?, ?)
                 ON CONFLICT (space_id) DO UPDATE SET tagline = excluded.tagline, server_tag = excluded.server_tag, traits = excluded.traits,
                   banner_color = excluded.banner_color, banner_data = excluded.banner_data`,
      access.space.id, p.tagline, p.serverTag, JSON.stringify(p.traits), p.bannerColor, p.bannerData);
      recordAudit(store, access, 'profile.update', access.space.id, { name: access.space.name, serverTag: p.serverTag, traits: p.traits });
    });
    return { profile: p };
  }, { bodyLimit: 256 * 1024 });

  router.add('GET', '/v1/spaces/:id/insights', ({ params, user }) => {
    const spaceId = spaceAccess(store, params.id, user).space.id;
    const count = (sql, ...args) => store.get(sql, ...args).n;
    const recent = "FROM messages WHERE room_type = 'channel' AND room_id IN (SELECT id FROM channels WHERE space_id = ?) AND created_at >= ?";
    const since = now() - WEEK;
    return {
      members: count('SELECT COUNT(*) AS n FROM space_members WHERE space_id = ?', spaceId),
      messagesLast7Days: count(`SELECT COUNT(*) AS n ${recent}`, spaceId, since),
      activePostersLast7Days: count(`SELECT COUNT(DISTINCT sender_id) AS n ${recent}`, spaceId, since),
      textChannels: count('SELECT COUNT(*) AS n FROM channels WHERE space_id = ?', spaceId),
      voiceChannels: count('SELECT COUNT(*) AS n FROM voice_rooms WHERE space_id = ?', spaceId),
      customEmoji: count('SELECT COUNT(*) AS n FROM custom_emojis WHERE space_id = ?', spaceId),
    };
  });
}
