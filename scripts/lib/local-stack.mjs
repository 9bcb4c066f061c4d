// Starts and stops the local backend process; shared by scripts/run, the
// tests and the benchmarks so that all of them run it the same way.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const config = JSON.parse(readFileSync(path.join(repoRoot, 'velmo.config.json'), 'utf8'));
export const certDir = path.join(repoRoot, 'build', 'certs');

export function readCerts() {
  return {
    ca: readFileSync(path.join(certDir, 'ca.pem')),
    spki: readFileSync(path.join(certDir, 'server.spki'), 'utf8').trim(),
  };
}

function waitForLine(child, pattern, label) {
  return new Promise((resolve, reject) => {
    let output = '';
    const onData = (chunk) => {
      output += chunk;
      const match = output.match(pattern);
      if (match) {
        child.stdout.off('data', onData);
        resolve(match);
      }
    };
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', onData);
    child.once('exit', (code) => reject(new Error(`${label} exited with ${code} before it was ready:\n${output}`)));
  });
}

// `port` defaults to the configured backend address's; 0 picks a free one
// (the address actually used is `url`). `stop()` resolves with the exit
// {code, signal}; `output()` is everything the backend printed on stdout.
export async function startBackend({ allowOrigins = [], dataDir, testControls = true, port } = {}) {
  const backendUrl = new URL(config.backendUrl);
  const args = [
    path.join(repoRoot, 'local-backend', 'main.js'),
    '--cert', path.join(certDir, 'server.pem'),
    '--key', path.join(certDir, 'server.key'),
    '--host', backendUrl.hostname,
    '--port', String(port ?? (backendUrl.port || '443')),
    ...(dataDir ? ['--data', dataDir] : ['--memory']),
    ...(testControls ? ['--test-controls'] : []),
    ...allowOrigins.flatMap((origin) => ['--allow-origin', origin]),
  ];
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
  });
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    output += chunk;
  });
  const [, url] = await waitForLine(child, /^backend: (\S+)$/m, 'local backend');
  return {
    child,
    url,
    output: () => output,
    stop: () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}
