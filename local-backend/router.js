// The shared rules every route of the local backend follows: path matching,
// JSON body parsing with a size cap, bearer sessions and {error} answers.
// Area modules only register handlers; they never touch the raw request.

const DEFAULT_BODY_LIMIT = 64 * 1024;
const BODY_METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// A non-JSON answer (picture bytes, a redirect). Handlers return one of these
// or a plain object, which is sent as JSON with status 200.
export class RawReply {
  constructor(status, headers, body = '') {
    this.status = status;
    this.headers = headers;
    this.body = body;
  }
}

export const bytesReply = (buffer, contentType) =>
  new RawReply(200, { 'Content-Type': contentType, 'Content-Length': buffer.length }, buffer);
export function jsonReply(status, value) {
  const body = JSON.stringify(value);
  return new RawReply(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(body) }, body);
}
export const redirectReply = (location) => new RawReply(302, { Location: location });

function compile(pattern) {
  const names = [];
  const source = pattern.split('/').map((seg) => {
    if (!seg.startsWith(':')) return seg.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    names.push(seg.slice(1));
    return '([^/]+)';
  }).join('/');
  return { regex: new RegExp(`^${source}$`), names };
}

export function createRouter({ authenticate }) {
  const routes = [];

  // options: auth (default true), bodyLimit in bytes, rawBody (the handler
  // reads the body itself with ctx.readRawBody(), after its own checks).
  function add(method, pattern, handler, options = {}) {
    routes.push({
      method, ...compile(pattern), handler,
      auth: options.auth ?? true, bodyLimit: options.bodyLimit ?? DEFAULT_BODY_LIMIT, rawBody: options.rawBody ?? false,
    });
  }

  function match(method, pathname) {
    let pathKnown = false;
    for (const route of routes) {
      const m = route.regex.exec(pathname);
      if (!m) continue;
      pathKnown = true;
      if (route.method !== method) continue;
      const params = {};
      route.names.forEach((name, i) => { params[name] = decodeSegment(m[i + 1]); });
      return { route, params };
    }
    if (pathKnown) throw new HttpError(405, 'Method not allowed');
    throw new HttpError(404, 'Not found');
  }

  // Runs the matching handler. Throws HttpError for anything the caller must refuse.
  async function handle(req, url) {
    const { route, params } = match(req.method, url.pathname);
    const ctx = { req, url, params, query: url.searchParams, body: {}, user: null, session: null };
    if (route.auth) Object.assign(ctx, authenticate(bearerToken(req)));
    if (route.rawBody) ctx.readRawBody = () => readBody(req, route.bodyLimit);
    else if (BODY_METHODS.has(req.method)) ctx.body = await readJsonBody(req, route.bodyLimit);
    else req.resume();
    return route.handler(ctx);
  }

  return { add, handle };
}

function decodeSegment(raw) {
  try {
    return decodeURIComponent(raw);
  } catch {
    throw new HttpError(400, 'Malformed path');
  }
}

function bearerToken(req) {
  const header = req.headers.authorization || '';
  const m = /^Bearer (\S+)$/.exec(header);
  return m ? m[1] : null;
}

// The whole body as one Buffer, refused with 413 as soon as it passes the
// limit, whatever length the request declared.
function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    if (Number(req.headers['content-length'] || 0) > limit) { req.resume(); reject(new HttpError(413, 'Request body is too large')); return; }
    const chunks = [];
    let size = 0;
    let failed = false;
    req.on('data', (chunk) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) { failed = true; reject(new HttpError(413, 'Request body is too large')); return; }
      chunks.push(chunk);
    });
    req.on('error', () => { if (!failed) { failed = true; reject(new HttpError(400, 'Request body could not be read')); } });
    req.on('end', () => { if (!failed) resolve(Buffer.concat(chunks)); });
  });
}

async function readJsonBody(req, limit) {
  const declared = Number(req.headers['content-length'] || 0);
  const hasBody = declared > 0 || req.headers['transfer-encoding'] !== undefined;
  if (!hasBody) { req.resume(); return {}; }
  if (declared > limit) { req.resume(); throw new HttpError(413, 'Request body is too large'); }
  const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') { req.resume(); throw new HttpError(415, 'Send the request body as application/json'); }
  const text = (await readBody(req, limit)).toString('utf8');
  if (text.trim() === '') return {};
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    throw new HttpError(400, 'Request body is not valid JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new HttpError(400, 'Request body must be a JSON object');
  return value;
}
