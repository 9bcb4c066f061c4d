// The live hub: secure WebSockets at /v1/live on the backend's own HTTPS
// server, each opened with a one-use ticket from POST /v1/live/ticket.
// A ticket names a mode (chat here; the voice and notify modes register the
// same way), and the mode decides who may follow what: `authorize` turns the
// asked {kind, id} into a topic or refuses, and `frame` handles what a client
// sends. Everything else (tickets, sockets, topics, delivery) lives here.
import http from 'node:http';
import { WebSocketServer } from 'ws';
import { HttpError } from './router.js';
import * as check from './validate.js';
import { newToken, sha256 } from './secrets.js';
import { now } from './clock.js';
import { findUser } from './records.js';

// Long enough for a slow page to open its socket, short enough that a leaked
// ticket is worth little.
const TICKET_SECONDS = 30;
// Client frames are small JSON objects (typing signals, call signalling).
const MAX_FRAME_BYTES = 64 * 1024;
const CLOSE_ACCESS_REVOKED = 4403;
const CLOSE_SESSION_ENDED = 4401;
// Every socket is pinged this often; one that has not answered the previous
// ping by the next is taken for a vanished network and cut, so a sleeping
// laptop does not keep a seat in a call.
const HEARTBEAT_MS = 25_000;

export function createLiveHub(router, { store, allowedOrigins }) {
  const modes = new Map();
  const tickets = new Map(); // sha256(ticket) -> grant
  const topics = new Map(); // topic -> Set of connections
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });

  // mode: { authorize(user, {kind, id}) -> {topic, ...info}, frame?(conn, message), open?(conn), close?(conn) }
  function registerMode(name, mode) {
    if (modes.has(name)) throw new Error(`live mode ${name} is already registered`);
    modes.set(name, mode);
  }

  function pruneTickets() {
    const t = now();
    for (const [key, grant] of tickets) if (grant.expiresAt <= t) tickets.delete(key);
  }

  router.add('POST', '/v1/live/ticket', ({ body, user, session }) => {
    const modeName = check.text(body.mode, 'mode', { min: 1, max: 20 });
    const mode = modes.get(modeName);
    if (!mode) throw check.bad('Unknown live mode');
    const kind = check.text(body.kind, 'kind', { min: 1, max: 20 });
    const id = check.text(body.id, 'id', { min: 1, max: 100 });
    mode.authorize(user, { kind, id });
    pruneTickets();
    const ticket = newToken();
    tickets.set(sha256(ticket), { userId: user.id, sessionId: session.id, mode: modeName, kind, id, expiresAt: now() + TICKET_SECONDS });
    return { ticket };
  });

  // Takes a ticket out of the table: it works once, used or not.
  function redeem(ticket) {
    if (typeof ticket !== 'string' || ticket === '') return null;
    const key = sha256(ticket);
    const grant = tickets.get(key);
    tickets.delete(key);
    return grant && grant.expiresAt > now() ? grant : null;
  }

  const sessionAlive = (sessionId) => {
    const s = store.get('SELECT expires_at FROM sessions WHERE id = ?', sessionId);
    return Boolean(s) && s.expires_at > now();
  };

  function refuse(socket, status, message) {
    const body = JSON.stringify({ error: message });
    socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status] || 'Error'}\r\nConnection: close\r\n`
      + `Content-Type: application/json; charset=utf-8\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
  }

  // The HTTPS server's 'upgrade' event.
  function upgrade(req, socket, head) {
    socket.on('error', () => socket.destroy());
    try {
      const url = new URL(req.url, 'https://backend.invalid');
      if (url.pathname !== '/v1/live') throw new HttpError(404, 'Not found');
      const origin = req.headers.origin;
      // Browsers always name their origin; a page of another site gets no socket.
      if (origin !== undefined && !allowedOrigins.has(origin)) throw new HttpError(403, 'Origin not allowed');
      const grant = redeem(url.searchParams.get('ticket'));
      if (!grant || !sessionAlive(grant.sessionId)) throw new HttpError(401, 'Live ticket is invalid, expired or used');
      const user = findUser(store, 'id', grant.userId);
      if (!user) throw new HttpError(401, 'Live ticket is invalid, expired or used');
      // Access is checked again: it may have been lost since the ticket was given.
      const { topic, ...info } = modes.get(grant.mode).authorize(user, { kind: grant.kind, id: grant.id });
      wss.handleUpgrade(req, socket, head, (ws) => attach({ ws, userId: user.id, sessionId: grant.sessionId, mode: grant.mode, kind: grant.kind, id: grant.id, topic, info }));
    } catch (err) {
      if (!(err instanceof HttpError)) console.error('backend: live socket failure', err);
      refuse(socket, err instanceof HttpError ? err.status : 500, err instanceof HttpError ? err.message : 'Internal error');
    }
  }

  // conn: {ws, userId, sessionId, mode, kind, id, topic, info (what the mode's authorize added)}
  function attach(conn) {
    const { ws } = conn;
    if (!topics.has(conn.topic)) topics.set(conn.topic, new Set());
    topics.get(conn.topic).add(conn);
    const mode = modes.get(conn.mode);
    conn.answered = true;
    ws.on('pong', () => { conn.answered = true; });
    ws.on('error', () => ws.terminate());
    ws.on('close', () => detach(conn));
    ws.on('message', (data, isBinary) => {
      if (isBinary || !mode.frame) return;
      if (!sessionAlive(conn.sessionId)) { endSession(conn); return; }
      let message;
      try { message = JSON.parse(data.toString('utf8')); } catch { return; }
      if (message === null || typeof message !== 'object' || typeof message.type !== 'string') return;
      guard(() => mode.frame(conn, message));
    });
    guard(() => mode.open?.(conn));
  }

  // Takes a socket out of its topic and tells its mode, once. A socket this
  // side ends is detached at once, not when the client finishes the closing
  // handshake, so a seat never waits on a client that does not answer.
  function detach(conn) {
    if (conn.detached) return;
    conn.detached = true;
    const set = topics.get(conn.topic);
    set?.delete(conn);
    if (set?.size === 0) topics.delete(conn.topic);
    guard(() => modes.get(conn.mode).close?.(conn));
  }

  function end(conn, code, reason) {
    conn.ws.close(code, reason);
    detach(conn);
  }

  const endSession = (conn) => end(conn, CLOSE_SESSION_ENDED, 'Session ended');

  // Cuts sockets without a closing handshake. All are cut before any is
  // detached, so no mode's farewell frames go to a socket on its way out.
  function cut(conns) {
    for (const conn of conns) conn.ws.terminate();
    for (const conn of conns) detach(conn);
    return conns.length;
  }

  // After sessions were revoked or ran out: their sockets close now, not at their next frame.
  function closeEndedSessions() {
    for (const conn of connections()) if (!sessionAlive(conn.sessionId)) endSession(conn);
  }

  // One heartbeat: sockets silent since the last ping are cut, the rest pinged again.
  function beat() {
    closeEndedSessions();
    cut(connections((c) => !c.answered));
    for (const conn of connections()) {
      conn.answered = false;
      conn.ws.ping();
    }
  }

  let heartbeat = setInterval(beat, HEARTBEAT_MS);

  // A beat out of turn; the period restarts, so the next comes a whole period later.
  function beatNow() {
    clearInterval(heartbeat);
    beat();
    heartbeat = setInterval(beat, HEARTBEAT_MS);
  }

  // A mode's mistake must not take the process down with it.
  function guard(fn) {
    try { fn(); } catch (err) { console.error('backend: live mode failure', err); }
  }

  function send(conn, frame) {
    if (conn.ws.readyState !== conn.ws.OPEN) return;
    // A socket outlives nothing: once its session ends it hears no more.
    if (!sessionAlive(conn.sessionId)) { endSession(conn); return; }
    conn.ws.send(JSON.stringify(frame));
  }

  // Tells a socket its access is gone, then closes it.
  function revoke(conn) {
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(JSON.stringify({ type: 'access-revoked' }));
    end(conn, CLOSE_ACCESS_REVOKED, 'Access revoked');
  }

  const everySocket = () => [...topics.values()].flatMap((set) => [...set]);
  // Open sockets only: one that is closing is already gone for its user.
  const connections = (filter = () => true) => everySocket().filter((c) => c.ws.readyState === c.ws.OPEN && filter(c));

  return {
    registerMode,
    upgrade,
    send,
    connections,
    // Sends a frame to every socket following a topic, but those of `exceptUserId`.
    publish(topic, frame, { exceptUserId = null } = {}) {
      for (const conn of topics.get(topic) || []) if (conn.userId !== exceptUserId) send(conn, frame);
    },
    revoke,
    // Re-checks the sockets of one mode in a server or a group (after a member
    // left or lost rights): a socket whose `check` refuses gets
    // access-revoked and is closed.
    recheck(modeName, { spaceId = null, groupId = null }, check) {
      const affected = connections((c) => c.mode === modeName
        && ((spaceId && c.info.spaceId === spaceId) || (groupId && c.kind === 'group' && c.id === groupId)));
      for (const conn of affected) {
        try {
          check(conn);
        } catch (err) {
          if (!(err instanceof HttpError)) throw err;
          revoke(conn);
        }
      }
    },
    closeEndedSessions,
    // Cuts sockets off without a closing handshake, as a lost network would.
    drop: (filter) => cut(connections(filter)),
    beatNow,
    reset() {
      tickets.clear();
      cut(everySocket());
    },
    close() {
      clearInterval(heartbeat);
      cut(everySocket());
    },
  };
}
