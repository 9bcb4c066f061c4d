// Command line of the local backend:
//   node local-backend/main.js --cert FILE --key FILE [--host 127.0.0.1] [--port 8443]
//     (--data DIR | --memory) [--allow-origin ORIGIN]... [--test-controls]
// Prints "backend: <address>" once listening; stops cleanly on SIGINT/SIGTERM.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createBackend } from './server.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const USAGE = 'usage: node local-backend/main.js --cert FILE --key FILE [--host H] [--port N] (--data DIR | --memory) [--allow-origin ORIGIN]... [--test-controls]';

// An origin is scheme://host[:port]; a trailing slash is tolerated.
function originOf(text) {
  const m = /^([a-z][a-z0-9+.-]*:\/\/[^/?#\s]+)\/?$/i.exec(text);
  if (!m) throw new Error(`--allow-origin expects scheme://host[:port], not ${text}`);
  return m[1];
}

function parseArgs(argv) {
  const opts = { host: '127.0.0.1', port: 8443, dataDir: null, memory: false, origins: [], testControls: false };
  const valueOf = (i) => {
    if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
    return argv[i + 1];
  };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    switch (arg) {
      case '--cert': opts.certFile = valueOf(i); i += 1; break;
      case '--key': opts.keyFile = valueOf(i); i += 1; break;
      case '--host': opts.host = valueOf(i); i += 1; break;
      case '--port': opts.port = Number(valueOf(i)); i += 1; break;
      case '--data': opts.dataDir = valueOf(i); i += 1; break;
      case '--memory': opts.memory = true; break;
      case '--allow-origin': opts.origins.push(originOf(valueOf(i))); i += 1; break;
      case '--test-controls': opts.testControls = true; break;
      default: throw new Error(`unknown argument ${arg}`);
    }
  }
  if (!opts.certFile || !opts.keyFile) throw new Error('--cert and --key are required');
  if (Boolean(opts.dataDir) === opts.memory) throw new Error('give exactly one of --data DIR and --memory');
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error('--port must be 0 to 65535');
  return opts;
}

// The desktop window's origin on each host system.
function readDesktopOrigins() {
  const config = JSON.parse(fs.readFileSync(path.join(here, '..', 'velmo.config.json'), 'utf8'));
  return [config.assetOrigin, config.windowsAssetOrigin];
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`backend: ${err.message}\n${USAGE}`);
    process.exit(2);
  }
  const desktopOrigins = readDesktopOrigins();
  const backend = createBackend({
    cert: fs.readFileSync(opts.certFile),
    key: fs.readFileSync(opts.keyFile),
    dataDir: opts.dataDir,
    desktopOrigins,
    allowedOrigins: [...new Set([...desktopOrigins, ...opts.origins])],
    testControls: opts.testControls,
  });
  const address = await backend.listen(opts.port, opts.host);
  process.stdout.write(`backend: ${address}\n`);

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    backend.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err) => {
  console.error(`backend: ${err.message}`);
  process.exit(1);
});
