// The HTTPS server: CORS for the allowed origins, the test-only fault rules,
// the route table, the live hub's socket upgrades, and turning every outcome
// into an answer. A handler's failure becomes an {error} answer; nothing a
// client sends can stop the process.
import https from 'node:https';
import { createRouter, HttpError, RawReply, jsonReply } from './router.js';
import { authenticate } from './sessions.js';
import { openStore } from './store.js';
import { registerAreas } from './areas.js';
import { createTestControls } from './test-controls.js';
import { createLiveHub } from './live.js';
import { createChatLive } from './chat-live.js';
import { createVoiceLive } from './voice-live.js';

const CORS_HEADERS = {
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type',
  'Access-Control-Max-Age': '600',
};

export function createBackend(options) {
  const store = openStore({ dataDir: options.dataDir });
  const allowedOrigins = new Set(options.allowedOrigins);
  const app = {
    store,
    options,
    // Origins of the website pages, where passkey ceremonies can run.
    websiteOrigins: options.allowedOrigins.filter((o) => !options.desktopOrigins.includes(o)),
    baseUrl: null,
  };
  const router = createRouter({ authenticate: (token) => authenticate(store, token) });
  app.live = createLiveHub(router, { store, allowedOrigins });
  app.chat = createChatLive(app.live, app);
  app.voice = createVoiceLive(app.live, app);
  registerAreas(router, app);
  const controls = options.testControls ? createTestControls(router, app) : null;

  const server = https.createServer({ cert: options.cert, key: options.key }, (req, res) => {
    serve(req, res).catch((err) => {
      console.error('backend: unexpected failure', err);
      if (!res.headersSent) sendJson(res, 500, { error: 'Internal error' });
      else res.destroy();
    });
  });
  server.on('clientError', (_err, socket) => socket.destroy());
  server.on('upgrade', (req, socket, head) => { app.live.upgrade(req, socket, head); });

  async function serve(req, res) {
    const origin = req.headers.origin;
    if (origin && allowedOrigins.has(origin)) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      for (const [k, v] of Object.entries(CORS_HEADERS)) res.setHeader(k, v);
    }
    res.setHeader('Vary', 'Origin');
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.setHeader('Cache-Control', 'no-store');
    if (req.method === 'OPTIONS') { req.resume(); res.writeHead(204).end(); return; }

    let url;
    try {
      url = new URL(req.url, 'https://backend.invalid');
    } catch {
      req.resume();
      sendJson(res, 400, { error: 'Malformed request address' });
      return;
    }
    try {
      if (url.pathname.startsWith('/__test/')) {
        if (!controls || !isLoopback(req.socket.remoteAddress)) throw new HttpError(404, 'Not found');
      } else if (controls) {
        const fault = await controls.applyFaults(req.method, url.pathname);
        if (fault) { req.resume(); send(res, fault); return; }
      }
      send(res, await router.handle(req, url));
    } catch (err) {
      if (!(err instanceof HttpError)) throw err;
      req.resume();
      if (err.status === 413) closeAfterAnswer(req, res);
      sendJson(res, err.status, { error: err.message });
    }
  }

  return {
    server,
    listen(port, host) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => {
          const addr = server.address();
          const shownHost = addr.family === 'IPv6' ? `[${addr.address}]` : addr.address;
          app.baseUrl = `https://${shownHost}:${addr.port}`;
          resolve(app.baseUrl);
        });
      });
    },
    close() {
      return new Promise((resolve) => {
        server.close(() => { store.close(); resolve(); });
        app.live.close();
        app.directCalls.close();
        server.closeAllConnections();
      });
    },
  };
}

// The client may still be sending the rest of an oversized body. Closing the
// socket while its bytes arrive resets the connection, and the client loses the
// answer with it; closing our side early makes a client that is still writing
// fail too. So the answer (marked "close", so that no client reuses the
// connection) goes out first, the rest of the body is read and thrown away, and
// our side closes once the body has ended; the socket goes when the client
// has closed too, or at the latest when the linger time runs out.
const LINGER_MS = 5000;

function closeAfterAnswer(req, res) {
  res.setHeader('Connection', 'close');
  const socket = req.socket;
  // Node calls this once a "close" answer is written; by default it destroys
  // the socket right away.
  socket.destroySoon = () => {
    setTimeout(() => socket.destroy(), LINGER_MS).unref();
    if (req.complete) socket.end();
    else req.once('end', () => socket.end());
  };
}

function send(res, result) {
  if (result === undefined) { res.writeHead(204).end(); return; }
  const reply = result instanceof RawReply ? result : jsonReply(200, result);
  res.writeHead(reply.status, reply.headers).end(reply.body);
}

const sendJson = (res, status, value) => send(res, jsonReply(status, value));

const isLoopback = (address) => address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1';
