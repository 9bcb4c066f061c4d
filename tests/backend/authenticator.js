// A software passkey authenticator for the backend tests: makes real
// "none"-attestation registrations and ES256 assertions, so the backend's
// verification runs exactly as it does for a browser.
import crypto from 'node:crypto';

function cborHead(major, n) {
  if (n < 24) return Buffer.from([(major << 5) | n]);
  if (n < 256) return Buffer.from([(major << 5) | 24, n]);
  const b = Buffer.alloc(3); b[0] = (major << 5) | 25; b.writeUInt16BE(n, 1); return b;
}

// Enough CBOR for attestation objects and COSE keys: ints, text, bytes, maps.
function cbor(value) {
  if (Buffer.isBuffer(value)) return Buffer.concat([cborHead(2, value.length), value]);
  if (typeof value === 'string') { const b = Buffer.from(value); return Buffer.concat([cborHead(3, b.length), b]); }
  if (Number.isInteger(value)) return value >= 0 ? cborHead(0, value) : cborHead(1, -1 - value);
  if (value instanceof Map) {
    return Buffer.concat([cborHead(5, value.size), ...[...value].flatMap(([k, v]) => [cbor(k), cbor(v)])]);
  }
  throw new Error('unsupported CBOR value');
}

const b64u = (buf) => Buffer.from(buf).toString('base64url');
const sha = (data) => crypto.createHash('sha256').update(data).digest();

export class Authenticator {
  constructor({ rpId = 'localhost' } = {}) {
    this.rpId = rpId;
    this.keys = new Map(); // credential id → {privateKey, counter, userHandle}
  }

  authData(flags, counter, attested = Buffer.alloc(0)) {
    const c = Buffer.alloc(4); c.writeUInt32BE(counter);
    return Buffer.concat([sha(this.rpId), Buffer.from([flags]), c, attested]);
  }

  // A RegistrationResponseJSON for the given creation options.
  register(options, origin) {
    const { privateKey, publicKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
    const jwk = publicKey.export({ format: 'jwk' });
    const id = crypto.randomBytes(16);
    const cose = cbor(new Map([[1, 2], [3, -7], [-1, 1], [-2, Buffer.from(jwk.x, 'base64url')], [-3, Buffer.from(jwk.y, 'base64url')]]));
    const idLen = Buffer.alloc(2); idLen.writeUInt16BE(id.length);
    const authData = this.authData(0x45, 0, Buffer.concat([Buffer.alloc(16), idLen, id, cose]));
    const clientData = Buffer.from(JSON.stringify({ type: 'webauthn.create', challenge: options.challenge, origin, crossOrigin: false }));
    this.keys.set(b64u(id), { privateKey, counter: 0, userHandle: options.user.id });
    return {
      id: b64u(id),
      rawId: b64u(id),
      type: 'public-key',
      clientExtensionResults: {},
      response: {
        clientDataJSON: b64u(clientData),
        attestationObject: b64u(cbor(new Map([['fmt', 'none'], ['attStmt', new Map()], ['authData', authData]]))),
        transports: ['internal'],
      },
    };
  }

  // An AuthenticationResponseJSON signed by the named (or first) credential.
  assert(options, origin, credentialId = [...this.keys.keys()][0], { counter } = {}) {
    const key = this.keys.get(credentialId);
    key.counter = counter ?? key.counter + 1;
    const authData = this.authData(0x05, key.counter);
    const clientData = Buffer.from(JSON.stringify({ type: 'webauthn.get', challenge: options.challenge, origin, crossOrigin: false }));
    const signature = crypto.sign('sha256', Buffer.concat([authData, sha(clientData)]), key.privateKey);
    return {
      id: credentialId,
      rawId: credentialId,
      type: 'public-key',
      clientExtensionResults: {},
      response: { clientDataJSON: b64u(clientData), authenticatorData: b64u(authData), signature: b64u(signature), userHandle: key.userHandle },
    };
  }
}
