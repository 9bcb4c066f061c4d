// Serves web/ as the website does: static files with the response headers of
// web/_headers applied, so the client always runs under its real policy.
import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { headersFor, parseHeaderRules } from './headers-file.mjs';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.webp': 'image/webp',
  '.avif': 'image/avif',
  '.gif': 'image/gif',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.woff2': 'font/woff2',
};

function contentTypeOf(file) {
  if (path.basename(file) === '_headers') return 'text/plain; charset=utf-8';
  return CONTENT_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

// The one reading of a request target, done once: only the origin form
// ("/path?query") is served, its path is decoded once and normalised ("." and
// ".." segments and repeated slashes folded, ".." never climbing above "/"),
// and its query is kept percent-encoded. null when the target cannot be read
// that way: another form, bad percent-encoding or a NUL.
export function readTarget(target) {
  if (typeof target !== 'string' || !target.startsWith('/')) return null;
  const queryAt = target.indexOf('?');
  const rawPath = queryAt < 0 ? target : target.slice(0, queryAt);
  let decoded;
  try {
    decoded = decodeURIComponent(rawPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const search = queryAt < 0 ? '' : new URL(target.slice(queryAt), 'http://website.invalid').search;
  return { path: path.posix.normalize(decoded), search };
}

// A normalised request path as a same-site address: starts with exactly one
// "/", each segment percent-encoded, so no host or scheme can be read into it.
export function pathAddress(requestPath) {
  const address = requestPath.split('/').map(encodeURIComponent).join('/');
  if (!address.startsWith('/') || address.startsWith('//')) throw new Error(`not a same-site path: ${address}`);
  return address;
}

// Maps a normalised request path to a file under root, or null when it would leave root.
export function resolveUnderRoot(root, requestPath) {
  const file = path.resolve(root, '.' + path.posix.normalize('/' + requestPath));
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  return file;
}

async function findFile(root, requestPath) {
  const file = resolveUnderRoot(root, requestPath);
  if (!file) return null;
  const info = await stat(file).catch(() => null);
  if (info?.isFile()) return { file };
  if (info?.isDirectory()) {
    if (!requestPath.endsWith('/')) return { redirect: pathAddress(requestPath + '/') };
    const index = path.join(file, 'index.html');
    if ((await stat(index).catch(() => null))?.isFile()) return { file: index };
  }
  return null;
}

const plain = (res, status, text, headers = {}) =>
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers }).end(`${text}\n`);

export async function startWebsite({ root, port = 0, host = '127.0.0.1' }) {
  root = path.resolve(root);
  const server = http.createServer(async (req, res) => {
    try {
      const target = readTarget(req.url);
      if (!target) {
        plain(res, 400, 'Bad request');
        return;
      }
      // The rules file is re-read per request so edits show up without a restart.
      const rules = parseHeaderRules(await readFile(path.join(root, '_headers'), 'utf8').catch(() => ''));
      for (const [name, value] of headersFor(rules, target.path)) res.setHeader(name, value);
      res.setHeader('Cache-Control', 'no-cache');
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        plain(res, 405, 'Method not allowed', { Allow: 'GET, HEAD' });
        return;
      }
      const found = await findFile(root, target.path);
      if (!found) {
        plain(res, 404, 'Not found');
        return;
      }
      if (found.redirect) {
        res.writeHead(301, { Location: found.redirect + target.search }).end();
        return;
      }
      const body = await readFile(found.file);
      res.writeHead(200, { 'Content-Type': contentTypeOf(found.file), 'Content-Length': body.length });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (error) {
      if (!res.headersSent) plain(res, 500, 'Server error');
      else res.destroy();
      console.error('website:', error.message);
    }
  });
  // A request line or header the parser refuses gets its 400 before the socket closes.
  server.on('clientError', (_error, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    else socket.destroy();
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return server;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
  };
  const root = option('--root', path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'web'));
  const server = await startWebsite({ root, port: Number(option('--port', 8080)), host: option('--host', '127.0.0.1') });
  console.log(`website: http://localhost:${server.address().port}/beta/`);
  const stop = () => server.close(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
