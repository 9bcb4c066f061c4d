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

// Maps a request path to a file under root, or null when it would leave root.
export function resolveUnderRoot(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  return file;
}

async function findFile(root, pathname) {
  const file = resolveUnderRoot(root, pathname);
  if (!file) return null;
  const info = await stat(file).catch(() => null);
  if (info?.isFile()) return { file };
  if (info?.isDirectory()) {
    if (!pathname.endsWith('/')) return { redirect: pathname + '/' };
    const index = path.join(file, 'index.html');
    if ((await stat(index).catch(() => null))?.isFile()) return { file: index };
  }
  return null;
}

export async function startWebsite({ root, port = 0, host = '127.0.0.1' }) {
  root = path.resolve(root);
  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://website.invalid');
      // The rules file is re-read per request so edits show up without a restart.
      const rules = parseHeaderRules(await readFile(path.join(root, '_headers'), 'utf8').catch(() => ''));
      for (const [name, value] of headersFor(rules, url.pathname)) res.setHeader(name, value);
      res.setHeader('Cache-Control', 'no-cache');
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        res.writeHead(405, { Allow: 'GET, HEAD' }).end();
        return;
      }
      const found = await findFile(root, url.pathname);
      if (!found) {
        res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('Not found\n');
        return;
      }
      if (found.redirect) {
        res.writeHead(301, { Location: found.redirect + url.search }).end();
        return;
      }
      const body = await readFile(found.file);
      res.writeHead(200, { 'Content-Type': contentTypeOf(found.file), 'Content-Length': body.length });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (error) {
      res.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8' }).end('Server error\n');
      console.error('website:', error.message);
    }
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
