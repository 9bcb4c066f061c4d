// A small W3C WebDriver client for WebKitWebDriver, enough to drive the desktop
// program's window: sessions, elements, keys, clicks, scripts and screenshots.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const RUN_PROGRAM = path.join(path.dirname(fileURLToPath(import.meta.url)), 'run-program.sh');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls `probe` every 50 ms until it returns something other than null; null after `ms`.
async function pollFor(probe, ms) {
  for (const deadline = Date.now() + ms; ; await pause(50)) {
    const value = probe();
    if (value !== null || Date.now() > deadline) return value;
  }
}

// The text of `file` once it exists, within `ms`; null otherwise.
export function readWhenWritten(file, ms) {
  return pollFor(() => {
    try {
      return readFileSync(file, 'utf8');
    } catch {
      return null;
    }
  }, ms);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function call(base, method, path, body) {
  const answer = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await answer.json();
  if (!answer.ok) {
    const error = new Error(`${method} ${path}: ${value.error}: ${value.message}`);
    error.webdriver = value.error;
    throw error;
  }
  return value;
}

// `env` is added to the environment of the driver and so of every program it starts.
export async function startDriver({ env = {} } = {}) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, ...env },
  });
  const base = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; attempt += 1) {
    try {
      const status = await call(base, 'GET', '/status');
      if (status.ready) break;
    } catch (error) {
      if (attempt > 200 || child.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${error.message}`);
    }
    await pause(25);
  }
  return {
    // Starts `binary` with `args` and attaches to its window.
    async open(binary, args = ['--automation']) {
      const dir = mkdtempSync(path.join(tmpdir(), 'velmo-program-'));
      try {
        const created = await call(base, 'POST', '/session', {
          capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: RUN_PROGRAM, args: [dir, binary, ...args] } } },
        });
        return new Session(base, created.sessionId, dir);
      } catch (error) {
        rmSync(dir, { recursive: true, force: true });
        throw error;
      }
    },
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}

export class Session {
  constructor(base, id, dir) {
    this.base = base;
    this.id = id;
    this.dir = dir; // where run-program.sh keeps the program's pid and exit code
  }

  send(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  execute(script, args = []) {
    return this.send('POST', '/execute/sync', { script, args });
  }

  // `script` is the body of an async function; its result comes back.
  run(script, args = []) {
    const body = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ thrown: String(error && error.message || error) }));`;
    return this.send('POST', '/execute/async', { script: body, args }).then((outcome) => {
      if ('thrown' in outcome) throw new Error(`page script failed: ${outcome.thrown}`);
      return outcome.value;
    });
  }

  // Polls `condition` (a script returning a truthy value) until it holds.
  async waitFor(condition, { label = condition, attempts = 400, interval = 50 } = {}) {
    for (let attempt = 0; attempt < attempts; attempt += 1) {
      const value = await this.execute(condition);
      if (value) return value;
      await pause(interval);
    }
    throw new Error(`timed out waiting for: ${label}`);
  }

  async find(css) {
    const found = await this.send('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT];
  }

  async type(css, text) {
    await this.send('POST', `/element/${await this.find(css)}/value`, { text });
  }

  async click(css) {
    await this.send('POST', `/element/${await this.find(css)}/click`, {});
  }

  url() {
    return this.send('GET', '/url');
  }

  navigate(url) {
    return this.send('POST', '/url', { url });
  }

  setTimeouts(timeouts) {
    return this.send('POST', '/timeouts', timeouts);
  }

  async screenshot() {
    return Buffer.from(await this.send('GET', '/screenshot'), 'base64');
  }

  // The program's exit code (128 + the signal's number when a signal ended it) once it
  // has ended by itself within `ms`; null otherwise.
  async exitCode(ms = 30000) {
    const text = await readWhenWritten(path.join(this.dir, 'exit'), ms);
    return text === null ? null : Number(text);
  }

  // Sends `signal` to the program (0 only asks whether it still runs); false once it has ended.
  signal(signal) {
    try {
      process.kill(Number(readFileSync(path.join(this.dir, 'pid'), 'utf8')), signal);
      return true;
    } catch {
      return false;
    }
  }

  // Whether the program has ended within `ms`.
  async ended(ms) {
    return (await pollFor(() => (this.signal(0) ? null : true), ms)) === true;
  }

  // Ends the session and waits until the program has ended, ending it if it lingers: a
  // program started while the previous one is still shutting down can have its page
  // stall for seconds, and WebKitWebDriver leaves a program running once it has given up
  // on its page.
  async quit() {
    try {
      await call(this.base, 'DELETE', `/session/${this.id}`);
    } catch {
      // The program may already be gone.
    }
    for (const signal of [0, 'SIGTERM', 'SIGKILL']) {
      if (!this.signal(signal) || (await this.ended(5000))) break;
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}
