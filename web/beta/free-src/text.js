// Small text helpers shared by every part of the core; no DOM, so node:test
// can run them.

// Letter placeholder of every picture: first character of the first two words.
// Invisible format characters (direction overrides, joiners) are skipped, so
// an override at the start of a name is never what the picture holds.
export function initials(value) {
  const words = String(value ?? '').replace(/\p{Cf}/gu, '').trim().split(/\s+/).filter(Boolean);
  return words
    .slice(0, 2)
    .map((word) => Array.from(word)[0])
    .join('')
    .toUpperCase();
}

// Made on first use and kept: building a formatter per call costs more than
// the rest of drawing a message row.
let clockFormat = null;

// Local clock time of a Unix-seconds value, e.g. "3:07 PM" in English.
export function time(seconds) {
  clockFormat ??= new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });
  return clockFormat.format(new Date(Number(seconds) * 1000));
}
