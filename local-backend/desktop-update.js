// Desktop updates: the release description at /v1/desktop/update (204 while
// none is published) and the installer files it points to. The desktop
// updater calls both without a session. Releases are published only through
// the test controls (publishRelease); the backend never holds a signing key:
// the publisher brings the installer and its signature file.
import { HttpError, bytesReply } from './router.js';
import * as check from './validate.js';
import { decodeBase64 } from './images.js';

const INSTALLER_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,119}$/;
const INSTALLERS_PATH = '/v1/desktop/installers';

export function register(router, { store }) {
  router.add('GET', '/v1/desktop/update', () => {
    const row = store.get('SELECT description FROM desktop_release WHERE id = 1');
    return row ? JSON.parse(row.description) : undefined;
  }, { auth: false });

  router.add('GET', `${INSTALLERS_PATH}/:name`, ({ params }) => {
    const row = store.get('SELECT bytes FROM desktop_files WHERE name = ?', params.name);
    if (!row) throw new HttpError(404, 'Installer not found');
    return bytesReply(row.bytes, 'application/octet-stream');
  }, { auth: false });
}

const optionalText = (value, label) => (value === undefined ? undefined : check.text(value, label, { max: 4000, trim: false }));

// Builds the description from the release fields: `platforms` lists the
// platform names that get the installer; without it the installer address and
// signature stand at the top level.
function describe(body, url) {
  const signature = Buffer.from(check.text(body.signature, 'signature', { min: 1, max: 8192, trim: false }), 'utf8').toString('base64');
  const description = {};
  for (const field of ['version', 'name', 'notes', 'pub_date']) {
    const value = optionalText(body[field], field);
    if (value !== undefined) description[field] = value;
  }
  if (description.version === undefined && description.name === undefined) throw check.bad('version (or name) is required');
  if (body.platforms === undefined) return { ...description, url, signature };
  if (!Array.isArray(body.platforms) || body.platforms.length === 0) throw check.bad('platforms must be a list of platform names');
  const platforms = {};
  for (const name of body.platforms) platforms[check.text(name, 'platform', { min: 1, max: 60 })] = { url, signature };
  return { ...description, platforms };
}

// POST /__test/release. {withdraw: true} takes the release down. Otherwise
// {installer: {filename, data}, signature, version | name, notes?, pub_date?,
// platforms?} stores the installer and publishes a description pointing at
// it; `description` (an object) replaces the built one as it stands, for
// descriptions a real release process would never make.
export function publishRelease({ store, baseUrl }, body) {
  if (body.withdraw === true) {
    store.tx(() => { store.run('DELETE FROM desktop_release'); store.run('DELETE FROM desktop_files'); });
    return { ok: true };
  }
  const installer = body.installer;
  if (!installer || typeof installer !== 'object') throw check.bad('installer {filename, data} is required');
  const filename = check.text(installer.filename, 'installer filename', { min: 1, max: 120 });
  if (!INSTALLER_NAME.test(filename)) throw check.bad('Installer file names use letters, digits, ".", "_" and "-"');
  const bytes = decodeBase64(installer.data, 'The installer');
  const url = `${baseUrl}${INSTALLERS_PATH}/${filename}`;
  let description;
  if (body.description !== undefined) {
    if (body.description === null || typeof body.description !== 'object' || Array.isArray(body.description)) throw check.bad('description must be an object');
    description = body.description;
  } else {
    description = describe(body, url);
  }
  store.tx(() => {
    store.run('INSERT INTO desktop_files (name, bytes) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET bytes = excluded.bytes', filename, bytes);
    store.run('INSERT INTO desktop_release (id, description) VALUES (1, ?) ON CONFLICT (id) DO UPDATE SET description = excluded.description', JSON.stringify(description));
  });
  return { url, description };
}
