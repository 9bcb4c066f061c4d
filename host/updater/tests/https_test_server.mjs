// Loopback HTTPS server for the updater's integration test. It serves files from
// one folder, plus a few misbehaving routes the download must survive or refuse.
// Usage: node https_test_server.mjs CERT KEY ROOT   (prints "listening PORT")
import { createServer } from 'node:https';
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';

const [cert, key, root] = process.argv.slice(2);

function fileFor(name) {
  const file = path.join(root, path.basename(decodeURIComponent(name)));
  return existsSync(file) ? readFileSync(file) : null;
}

// Sends `body` in `pieces` parts, `ms` apart.
function trickle(res, body, pieces, ms) {
  const size = Math.ceil(body.length / pieces);
  let at = 0;
  const next = () => {
    res.write(body.subarray(at, at + size));
    at += size;
    if (at >= body.length) res.end();
    else setTimeout(next, ms);
  };
  next();
}

const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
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
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
