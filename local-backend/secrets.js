// Random tokens, their stored hashes, and slow salted hashes for passwords and
// recovery codes. Nothing secret is ever stored or compared in the clear.
import crypto from 'node:crypto';
import { promisify } from 'node:util';

const scryptAsync = promisify(crypto.scrypt);
const SCRYPT = { N: 16384, r: 8, p: 1, keylen: 32 };

export const newId = () => crypto.randomUUID();

// 32 random bytes as Base64URL: 43 characters from [A-Za-z0-9_-].
export const newToken = () => crypto.randomBytes(32).toString('base64url');

export const sha256 = (text) => crypto.createHash('sha256').update(text).digest('hex');

export function sameHash(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

export async function slowHash(secret) {
  const salt = crypto.randomBytes(16);
  const key = await scryptAsync(secret.normalize('NFC'), salt, SCRYPT.keylen, { N: SCRYPT.N, r: SCRYPT.r, p: SCRYPT.p });
  return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString('base64')}$${key.toString('base64')}`;
}

// A hash made from a fixed secret, checked against when no account matches,
// so that a wrong e-mail costs as long as a wrong password.
let decoyHash = null;

export async function slowHashMatches(secret, stored) {
  decoyHash ??= await slowHash('velmo-decoy-secret');
  const parts = String(stored || decoyHash).split('$');
  if (parts.length !== 6 || parts[0] !== 'scrypt') return false;
  const [, n, r, p, salt, key] = parts;
  const expected = Buffer.from(key, 'base64');
  const actual = await scryptAsync(secret.normalize('NFC'), Buffer.from(salt, 'base64'), expected.length, { N: Number(n), r: Number(r), p: Number(p) });
  return Boolean(stored) && crypto.timingSafeEqual(expected, actual);
}

// Recovery codes: 20 characters of an unambiguous alphabet in four groups.
const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

export function newRecoveryCode() {
  const bytes = crypto.randomBytes(20);
  const chars = [...bytes].map((b) => CODE_ALPHABET[b % CODE_ALPHABET.length]).join('');
  return chars.match(/.{5}/g).join('-');
}

// People copy codes with other spacing or letter case; compare the characters.
export const normaliseRecoveryCode = (code) => String(code).toUpperCase().replace(/[^A-Z0-9]/g, '');
