// Checks for values taken from request bodies and queries. Each returns the
// clean value or throws a 400 with a message the client can show as it is.
import { HttpError } from './router.js';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const HANDLE = /^[a-z0-9_]{3,24}$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export const bad = (message) => new HttpError(400, message);

// Every text field's one rule for a lone surrogate (half of a pair, e.g. from
// a paste cut mid-emoji): it becomes one U+FFFD before any length is counted.
// Stored as UTF-8 it would turn into three such characters otherwise, and
// length limits would count it three times.
export const wellFormed = (value) => value.toWellFormed();

// A text field: must be a string (or absent when optional), trimmed unless
// told otherwise, within [min, max] UTF-16 units like the page's maxlength.
export function text(value, label, { min = 0, max, trim = true, optional = false } = {}) {
  if (value === undefined || value === null) {
    if (optional) return undefined;
    value = '';
  }
  if (typeof value !== 'string') throw bad(`${label} must be text`);
  const clean = trim ? wellFormed(value).trim() : wellFormed(value);
  if (clean.length < min) throw bad(min <= 1 ? `${label} is required` : `${label} must be at least ${min} characters`);
  if (max !== undefined && clean.length > max) throw bad(`${label} must be at most ${max} characters`);
  return clean;
}

export function email(value) {
  const clean = text(value, 'Email address', { min: 1, max: 254 }).toLowerCase();
  if (!EMAIL.test(clean)) throw bad('Enter a valid email address');
  return clean;
}

export function password(value, label = 'Password') {
  if (typeof value !== 'string') throw bad(`${label} is required`);
  if (value.length < 12) throw bad(`${label} must be at least 12 characters`);
  if (value.length > 128) throw bad(`${label} must be at most 128 characters`);
  return value;
}

// Handles are stored lower-cased; one leading "@" is accepted where people type them.
export function handle(value, { allowAt = false } = {}) {
  let clean = text(value, 'Username', { min: 1, max: 25 }).toLowerCase();
  if (allowAt && clean.startsWith('@')) clean = clean.slice(1);
  if (!HANDLE.test(clean)) throw bad('Use 3–24 letters, digits, or underscores for the username');
  return clean;
}

export const isUuid = (value) => typeof value === 'string' && UUID.test(value);

export function oneOf(value, label, allowed) {
  if (!allowed.includes(value)) throw bad(`${label} must be one of: ${allowed.join(', ')}`);
  return value;
}
