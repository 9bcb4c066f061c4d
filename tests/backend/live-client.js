// A test client of the live hub over the `ws` package: asks for a ticket,
// opens the socket with the local CA and queues the frames it receives, so a
// test can await them in order. Not a test file itself.
import WebSocket from 'ws';
import { readCerts } from '../../scripts/lib/local-stack.mjs';

export async function ticketFor(backend, who, { kind, id, mode = 'chat' }) {
  const res = await backend.request('/v1/live/ticket', { method: 'POST', token: who.token, json: { kind, id, mode } });
  if (res.status !== 200) throw new Error(`ticket refused: ${res.status} ${JSON.stringify(res.data)}`);
  return res.data.ticket;
}

// Resolves a LiveSocket once open, or {refused: status} when the hub refuses
// the handshake. `autoPong: false` makes a client whose network has gone
// silent: it never answers the hub's pings.
export function connect(backend, ticket, { origin, path = '/v1/live', autoPong = true } = {}) {
  const url = `${backend.url.replace(/^https:/, 'wss:')}${path}?ticket=${encodeURIComponent(ticket)}`;
  const ws = new WebSocket(url, { ca: readCerts().ca, autoPong, ...(origin ? { origin } : {}) });
  return new Promise((resolve, reject) => {
    ws.once('open', () => resolve(new LiveSocket(ws)));
    ws.once('unexpected-response', (_req, res) => { res.resume(); resolve({ refused: res.statusCode }); });
    ws.once('error', reject);
  });
}

export async function follow(backend, who, room, options) {
  const socket = await connect(backend, await ticketFor(backend, who, room), options);
  if (!(socket instanceof LiveSocket)) throw new Error(`live socket refused: ${socket.refused}`);
  return socket;
}

class LiveSocket {
  constructor(ws) {
    this.ws = ws;
    this.received = 0;
    this.queue = [];
    this.waiters = [];
    this.closed = new Promise((resolve) => {
      ws.once('close', (code, reason) => {
        this.closeInfo = { code, reason: reason.toString() };
        for (const w of this.waiters.splice(0)) w.reject(new Error(`socket closed (${code}) before the next frame`));
        resolve(this.closeInfo);
      });
    });
    ws.on('message', (data) => {
      this.received += 1;
      const frame = JSON.parse(data.toString());
      const waiter = this.waiters.shift();
      if (waiter) waiter.resolve(frame); else this.queue.push(frame);
    });
  }

  // The next frame not yet taken; rejects if the socket closes first.
  next() {
    if (this.queue.length) return Promise.resolve(this.queue.shift());
    if (this.closeInfo) return Promise.reject(new Error(`socket closed (${this.closeInfo.code})`));
    return new Promise((resolve, reject) => { this.waiters.push({ resolve, reject }); });
  }

  // Whether the hub still holds the socket open: true once it answers a
  // ping, false when the socket closes instead. The hub answers no ping on a
  // socket it has begun to close, and its close frame comes before anything
  // it sends later on the same socket.
  answersPing() {
    if (this.closeInfo) return Promise.resolve(false);
    return new Promise((resolve) => {
      this.ws.once('pong', () => resolve(true));
      this.closed.then(() => resolve(false));
      this.ws.ping(undefined, undefined, () => {});
    });
  }

  send(value) {
    this.ws.send(typeof value === 'string' ? value : JSON.stringify(value));
  }

  close() {
    this.ws.close(1000, 'Conversation changed');
    return this.closed;
  }
}
