// Looking people up: callers wait under their person's id, and a 30 ms timer
// sends the queued ids in requests of at most 50. Every caller is answered,
// whether the request succeeds, fails or is overtaken by a reset.
import { repaint } from './paint.js';
import { core, entries, isFresh, session } from './registry.js';
import { BATCH_MS, ENTRY_MS, isRecord, isUserId, safe, splitBatch } from './style-rules.js';

// user id → callers waiting for it, in the order ids were first queued
const waiting = new Map();
// batches sent and not yet answered: Map of user id → callers
const inFlight = new Set();
let timer = null;

const styleOf = (id) => safe(entries.get(id)?.style);

function answer(batch) {
  for (const [id, callers] of batch) {
    for (const resolve of callers) resolve(styleOf(id));
  }
}

function query(ids) {
  const connected = core();
  if (typeof connected?.request !== 'function') return Promise.resolve({});
  return connected.request('/v1/profile-styles/query', 'POST', { ids });
}

function takeAnswer(ids, reply, started) {
  const styles = isRecord(reply?.styles) ? reply.styles : {};
  const profiles = isRecord(reply?.profiles) ? reply.profiles : {};
  const expires = Date.now() + ENTRY_MS;
  for (const id of ids) {
    // An own save made while this query was under way is newer than its answer.
    const saved = entries.get(id)?.updatedAt;
    if (saved !== undefined && saved >= started) continue;
    const profile = Object.hasOwn(profiles, id) && isRecord(profiles[id]) ? profiles[id] : null;
    entries.set(id, { style: safe(Object.hasOwn(styles, id) ? styles[id] : null), profile, expires });
    repaint(id);
  }
}

async function sendBatch() {
  timer = null;
  const [ids, rest] = splitBatch([...waiting.keys()]);
  if (rest.length > 0) timer = setTimeout(sendBatch, BATCH_MS);
  if (ids.length === 0) return;
  const batch = new Map(ids.map((id) => [id, waiting.get(id)]));
  for (const id of ids) waiting.delete(id);
  inFlight.add(batch);
  const generation = session.generation;
  const started = Date.now();
  let reply = null;
  try {
    reply = await query(ids);
  } catch {
    // The cache stays as it is; callers get what it holds, even when expired.
  }
  // A reset has answered these callers already, and the answer is for a session that ended.
  if (generation !== session.generation) return;
  inFlight.delete(batch);
  try {
    if (reply) takeAnswer(ids, reply, started);
  } finally {
    answer(batch);
  }
}

export function get(userId, { fresh = false } = {}) {
  if (!isUserId(userId)) return Promise.resolve(safe());
  const entry = entries.get(userId);
  if (!fresh && isFresh(entry)) return Promise.resolve(safe(entry.style));
  return new Promise((resolve) => {
    const callers = waiting.get(userId);
    if (callers) callers.push(resolve);
    else waiting.set(userId, [resolve]);
    if (timer === null) timer = setTimeout(sendBatch, BATCH_MS);
  });
}

// Ends every lookup of the session: nothing more is sent for it, and every
// waiting caller, queued or in flight, gets the default record at once.
export function dropLookups() {
  clearTimeout(timer);
  timer = null;
  for (const batch of [...inFlight, waiting]) {
    for (const callers of batch.values()) for (const resolve of callers) resolve(safe());
  }
  inFlight.clear();
  waiting.clear();
}
