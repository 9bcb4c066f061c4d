// Starts the real local backend for a test file (a free port, a fresh
// in-memory store and the test controls unless told otherwise) and talks to
// it over HTTPS with the local CA, through the shared stack helpers. Not a
// test file itself.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startBackend as startProcess, readCerts, repoRoot, certDir } from '../../scripts/lib/local-stack.mjs';
import { createBackendClient } from '../support/backend-client.mjs';

export const ROOT = repoRoot;
export const WEBSITE_ORIGIN = 'http://localhost:5199';

function ensureCerts() {
  if (!fs.existsSync(path.join(certDir, 'server.pem'))) execFileSync(path.join(ROOT, 'scripts', 'make-certs.sh'), { stdio: 'inherit' });
}

export async function startBackend({ dataDir, testControls = true } = {}) {
  ensureCerts();
  const proc = await startProcess({ allowOrigins: [WEBSITE_ORIGIN], dataDir, testControls, port: 0 });
  const client = createBackendClient({ baseUrl: proc.url, ca: readCerts().ca });
  return {
    url: proc.url,
    client,
    // Every line the process printed on stdout.
    lines: () => proc.output().split('\n').filter(Boolean),
    // One request: `json` goes as a JSON body, `body` as raw bytes. The answer
    // is {status, headers, data (parsed JSON), raw (bytes)}.
    async request(p, { json, body, ...options } = {}) {
      const res = await client.send(p, { ...options, body: json, raw: body });
      return { status: res.status, headers: res.headers, data: res.body, raw: res.raw };
    },
    stop: proc.stop,
    // For clean-up hooks, when a stop may not have finished.
    kill: () => proc.child.kill('SIGKILL'),
  };
}

// Signs up a fresh account through the API; returns the sign-in answer.
export const signUp = (backend, handle) => backend.client.signUp(handle ? { handle, email: `${handle}@example.com` } : {});

export async function seed(backend, body) {
  const res = await backend.request('/__test/seed', { method: 'POST', json: body });
  if (res.status !== 200) throw new Error(`seed failed: ${res.status} ${JSON.stringify(res.data)}`);
  return res.data;
}

// The leading bytes that make a picture of each accepted type.
const PICTURE_MAGIC = {
  'image/png': Buffer.from('89504e470d0a1a0a', 'hex'),
  'image/jpeg': Buffer.from('ffd8ffe0', 'hex'),
  'image/gif': Buffer.from('GIF89a'),
  'image/webp': Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WEBPVP8 ')]),
};
export const PICTURE_TYPES = Object.keys(PICTURE_MAGIC);

// Bytes of `size` that pass for a picture of `mime`.
export const picture = (mime, size = 64) => Buffer.concat([PICTURE_MAGIC[mime], Buffer.alloc(size - PICTURE_MAGIC[mime].length, 7)]);
