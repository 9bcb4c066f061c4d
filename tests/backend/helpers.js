// Starts the real local backend process for a test file and talks to it over
// HTTPS with the local CA. Not a test file itself.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const CERTS = path.join(ROOT, 'build', 'certs');
export const WEBSITE_ORIGIN = 'http://localhost:5199';

function ensureCerts() {
  if (!fs.existsSync(path.join(CERTS, 'server.pem'))) execFileSync(path.join(ROOT, 'scripts', 'make-certs.sh'), { stdio: 'inherit' });
}

// Spawns main.js and resolves once it printed its address line.
export async function startBackend({ args = ['--memory', '--test-controls'], origins = [WEBSITE_ORIGIN] } = {}) {
  ensureCerts();
  const argv = [path.join(ROOT, 'local-backend', 'main.js'),
    '--cert', path.join(CERTS, 'server.pem'), '--key', path.join(CERTS, 'server.key'),
    '--port', '0', ...origins.flatMap((o) => ['--allow-origin', o]), ...args];
  const proc = spawn(process.execPath, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const lines = [];
  const rl = readline.createInterface({ input: proc.stdout });
  const first = await new Promise((resolve, reject) => {
    rl.on('line', (line) => { lines.push(line); if (lines.length === 1) resolve(line); });
    proc.once('exit', (code) => reject(new Error(`backend exited with ${code}: ${stderr}`)));
  });
  const m = /^backend: (https:\/\/127\.0\.0\.1:(\d+))$/.exec(first);
  if (!m) throw new Error(`unexpected first line: ${first}`);
  const exited = new Promise((resolve) => { proc.once('exit', (code, signal) => resolve({ code, signal })); });
  return {
    url: m[1],
    port: Number(m[2]),
    proc,
    lines,
    stderr: () => stderr,
    exited,
    request: (p, opts) => request(m[1], p, opts),
    async stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
      return exited;
    },
  };
}

const CA = () => fs.readFileSync(path.join(CERTS, 'ca.pem'));

// One HTTPS request. `json` is sent as a JSON body; `body` is sent raw.
export function request(base, p, { method = 'GET', token, json, body, headers = {} } = {}) {
  const h = { ...headers };
  let payload = body;
  if (json !== undefined) { payload = JSON.stringify(json); h['content-type'] ??= 'application/json'; }
  if (token) h.authorization = `Bearer ${token}`;
  return new Promise((resolve, reject) => {
    const req = https.request(`${base}${p}`, { method, headers: h, ca: CA() }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        let data = null;
        try { data = JSON.parse(raw.toString('utf8')); } catch { /* not JSON */ }
        resolve({ status: res.statusCode, headers: res.headers, data, raw });
      });
    });
    req.on('error', reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

let counter = 0;

// Signs up a fresh account through the API; returns the sign-in answer.
export async function signUp(backend, handle = `user${Date.now() % 100000}${counter++}`) {
  const res = await backend.request('/v1/auth/password/signup', {
    method: 'POST',
    json: { email: `${handle}@example.com`, password: 'correct horse battery', displayName: handle, handle },
  });
  if (res.status !== 200) throw new Error(`sign-up failed: ${res.status} ${JSON.stringify(res.data)}`);
  return res.data;
}

export async function seed(backend, body) {
  const res = await backend.request('/__test/seed', { method: 'POST', json: body });
  if (res.status !== 200) throw new Error(`seed failed: ${res.status} ${JSON.stringify(res.data)}`);
  return res.data;
}
