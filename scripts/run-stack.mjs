// The long-running half of scripts/run: the local backend, then the desktop
// window or the website, all stopped together on Ctrl-C.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startWebsite } from '../local-website/server.mjs';
import { certDir, config, repoRoot, startBackend } from './lib/local-stack.mjs';
import { trustInstructions } from './lib/trust-help.mjs';

const { values } = parseArgs({
  options: { port: { type: 'string', default: '8080' }, data: { type: 'string' }, web: { type: 'boolean', default: false } },
});

const hostBinary = path.join(repoRoot, 'build', 'host', 'velmo');
const canOpenWindow = !values.web && Boolean(process.env.DISPLAY || process.env.WAYLAND_DISPLAY) && existsSync(hostBinary);
const websiteOrigin = `http://localhost:${values.port}`;

const backend = await startBackend({ allowOrigins: [websiteOrigin], dataDir: values.data, testControls: false });
console.log(`backend: ${config.backendUrl}`);

const stoppers = [backend.stop];
let stopping = false;
async function stopAll(code = 0) {
  if (stopping) return;
  stopping = true;
  for (const stop of stoppers.reverse()) await stop().catch(() => {});
  process.exit(code);
}
process.on('SIGINT', () => stopAll(0));
process.on('SIGTERM', () => stopAll(0));
backend.child.once('exit', (code) => {
  if (!stopping) console.error(`run: the local backend stopped (${code})`);
  stopAll(1);
});

if (canOpenWindow) {
  const window = spawn(hostBinary, [], { stdio: 'inherit' });
  stoppers.push(() => new Promise((resolve) => (window.exitCode !== null ? resolve() : (window.once('exit', resolve), window.kill('SIGTERM')))));
  window.once('exit', (code) => stopAll(code ?? 0));
} else {
  if (!values.web) console.log('run: no display available (or no desktop build); serving the website instead');
  const website = await startWebsite({ root: path.join(repoRoot, 'web'), port: Number(values.port) });
  stoppers.push(() => new Promise((resolve) => website.close(resolve)));
  console.log(`website: ${websiteOrigin}/beta/`);
  for (const line of trustInstructions(path.join(certDir, 'ca.pem'))) console.log(line);
  console.log('Ctrl-C stops.');
}
