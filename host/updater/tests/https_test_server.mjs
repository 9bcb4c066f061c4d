// Loopback HTTPS server for the updater's integration test. It serves files from
// one folder, plus a few misbehaving routes the download must survive or refuse. Each
// further certificate and key serve the same on a port of their own. /hold is never
// answered; each such request adds a line to the file "held" in the folder.
// Usage: node https_test_server.mjs CERT KEY ROOT [CERT KEY]...
//        (prints "listening PORT [PORT]...")
import { createServer } from 'node:https';
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

const [cert, key, root, ...others] = process.argv.slice(2);

function fileFor(name) {
  const file = path.join(root, path.basename(decodeURIComponent(name)));
  return existsSync(file) ? readFileSync(file) : null;
}

// Sends `body` in `pieces` parts, `ms` apart.
function trickle(res, body, pieces, ms) {
  const size = Math.ceil(body.length / pieces);
  let at = 0;
  const next = () => {
    if (res.destroyed) return;  // the client has gone
    res.write(body.subarray(at, at + size));
    at += size;
    if (at >= body.length) res.end();
    else setTimeout(next, ms);
  };
  next();
}

function answer(req, res) {
  const url = new URL(req.url, 'https://127.0.0.1');
  const [, route, name = ''] = url.pathname.split('/');
  const body = name ? fileFor(name) : null;
  switch (route) {
    case 'headers':
      res.writeHead(200, { 'content-type': 'application/json' });
      return res.end(JSON.stringify({ accept: req.headers.accept, userAgent: req.headers['user-agent'] }));
    case 'status':
      res.writeHead(Number(name));
      return res.end();
    case 'redirect':
      res.writeHead(302, { location: url.searchParams.get('to') });
      return res.end();
    case 'hold':  // no answer at all: the client waits on a silent connection
      appendFileSync(path.join(root, 'held'), `${req.url}\n`);
      return undefined;
    case 'drip': {  // `bytes` bytes, one every `ms`: never quiet for long, never done soon
      const bytes = Number(url.searchParams.get('bytes'));
      res.writeHead(200, { 'content-length': bytes });
      return trickle(res, Buffer.alloc(bytes, 'x'), bytes, Number(url.searchParams.get('ms')));
    }
    default:
      break;
  }
  if (!body) {
    res.writeHead(404);
    return res.end();
  }
  switch (route) {
    case 'files':
      res.writeHead(200, { 'content-length': body.length });
      return res.end(body);
    case 'chunked':  // no Content-Length: the size is unknown until the end
      res.writeHead(200);
      return trickle(res, body, 4, 10);
    case 'trickle':
      res.writeHead(200, { 'content-length': body.length });
      return trickle(res, body, Number(url.searchParams.get('pieces')), Number(url.searchParams.get('ms')));
    case 'stall':  // a first piece, then nothing more
      res.writeHead(200, { 'content-length': body.length });
      return res.write(body.subarray(0, 16));
    default:
      res.writeHead(404);
      return res.end();
  }
}

const pairs = [[cert, key]];
for (let i = 0; i + 1 < others.length; i += 2) pairs.push([others[i], others[i + 1]]);
const ports = await Promise.all(
  pairs.map(([c, k]) => new Promise((resolve) => {
    const server = createServer({ cert: readFileSync(c), key: readFileSync(k) }, answer);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  })),
);
process.stdout.write(`listening ${ports.join(' ')}\n`);
