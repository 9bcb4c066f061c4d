// JSON client for the local backend in tests and benchmarks: trusts only the
// test CA (passed explicitly), never turns certificate checks off.
import https from 'node:https';

// Each request goes out on a connection of its own. A kept-alive connection
// can be closed by the server as idle while a busy client is still starting
// its next request on it (a large body is encrypted whole before its first
// byte leaves), and that request then fails with a broken pipe.
const oneConnectionPerRequest = new https.Agent({ keepAlive: false });

export function createBackendClient({ baseUrl, ca }) {
  // `body` is sent as JSON; `raw` (bytes or text) is sent as it stands, with
  // only the caller's headers. The answer carries the parsed JSON (`body`,
  // {} when there is none), its `text` and its bytes (`raw`).
  function send(path, { method = 'GET', body, raw, token, headers = {} } = {}) {
    const url = new URL(path, baseUrl);
    const payload = raw !== undefined ? raw : body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const allHeaders = { Accept: 'application/json', ...headers };
    if (raw === undefined && body !== undefined) allHeaders['Content-Type'] = 'application/json';
    if (token) allHeaders.Authorization = `Bearer ${token}`;
    // Node sends a DELETE body with neither a length nor chunks unless told;
    // other bodies keep going out in chunks, as the size-limit tests need.
    if (payload !== undefined && method === 'DELETE') allHeaders['Content-Length'] = Buffer.byteLength(payload);
    return new Promise((resolve, reject) => {
      const req = https.request(url, { method, headers: allHeaders, ca, agent: oneConnectionPerRequest }, (res) => {
        const chunks = [];
        res.on('data', (chunk) => chunks.push(chunk));
        res.on('end', () => {
          const bytes = Buffer.concat(chunks);
          const text = bytes.toString('utf8');
          let json = {};
          try {
            json = text ? JSON.parse(text) : {};
          } catch {
            json = {};
          }
          resolve({ status: res.statusCode, headers: res.headers, body: json, text, raw: bytes });
        });
      });
      req.on('error', reject);
      req.end(payload);
    });
  }

  async function ok(path, options) {
    const answer = await send(path, options);
    if (answer.status < 200 || answer.status > 299) {
      throw new Error(`${options?.method || 'GET'} ${path} answered ${answer.status}: ${answer.text}`);
    }
    return answer.body;
  }

  let counter = 0;
  return {
    baseUrl,
    send,
    ok,
    control: (name, body = {}) => ok(`/__test/${name}`, { method: 'POST', body }),
    // Creates a password account through the public sign-up route.
    async signUp(overrides = {}) {
      counter += 1;
      const handle = overrides.handle || `user${Date.now().toString(36)}${counter}`;
      const details = {
        email: `${handle}@example.test`,
        password: 'correct horse battery',
        displayName: handle.charAt(0).toUpperCase() + handle.slice(1),
        handle,
        ...overrides,
      };
      const answer = await ok('/v1/auth/password/signup', { method: 'POST', body: details });
      return { ...details, token: answer.token, profile: answer.profile, recoveryCode: answer.recoveryCode };
    },
  };
}
