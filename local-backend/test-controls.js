// Test-only controls under /__test/, registered only when the process was
// started with --test-controls, and answered only to loopback callers.
import { RawReply, jsonReply } from './router.js';
import { setClockOffset } from './clock.js';
import { revokeToken, revokeUserSessions } from './sessions.js';
import { seed } from './test-seed.js';
import { issueGoogleCode } from './google.js';
import * as check from './validate.js';
import { removeSpaceMember } from './spaces.js';
import { removeGroupMember } from './groups.js';
import { publishRelease } from './desktop-update.js';

export function createTestControls(router, app) {
  const { store, live, chat, voice } = app;
  let rules = [];

  const open = (method, path, handler) => router.add(method, `/__test/${path}`, handler, { auth: false, bodyLimit: 16 * 1024 * 1024 });

  function addRule(kind, body, extra) {
    const path = check.text(body.path, 'path', { min: 1, max: 500 });
    if (!path.startsWith('/')) throw check.bad('path must start with /');
    const method = body.method === undefined ? null : check.text(body.method, 'method', { min: 1, max: 10 }).toUpperCase();
    const times = body.times === undefined ? 1 : Number(body.times);
    if (!Number.isInteger(times) || times < 1) throw check.bad('times must be a positive whole number');
    rules.push({ kind, path, method, times, ...extra });
  }

  function take(kind, method, path) {
    const rule = rules.find((r) => r.kind === kind && r.path === path && (!r.method || r.method === method));
    if (!rule) return null;
    rule.times -= 1;
    if (rule.times === 0) rules = rules.filter((r) => r !== rule);
    return rule;
  }

  open('POST', 'reset', () => {
    store.reset();
    live.reset();
    app.directCalls?.reset();
    rules = [];
    setClockOffset(0);
    return { ok: true };
  });

  open('POST', 'revoke', ({ body }) => {
    let revoked;
    if (typeof body.token === 'string') revoked = revokeToken(store, body.token);
    else if (check.isUuid(body.userId)) { revokeUserSessions(store, body.userId); revoked = true; }
    else throw check.bad('Give token or userId');
    live.closeEndedSessions();
    return { revoked };
  });

  open('POST', 'fail', ({ body }) => {
    const status = Number(body.status);
    if (!Number.isInteger(status) || status < 400 || status > 599) throw check.bad('status must be 400 to 599');
    const error = body.error === undefined ? null : check.text(body.error, 'error', { max: 500, trim: false });
    addRule('fail', body, { status, error });
    return { ok: true };
  });

  open('POST', 'delay', ({ body }) => {
    const ms = Number(body.ms);
    if (!Number.isInteger(ms) || ms < 0 || ms > 120000) throw check.bad('ms must be 0 to 120000');
    addRule('delay', body, { ms });
    return { ok: true };
  });

  open('POST', 'clock', ({ body }) => {
    const offset = Number(body.offsetSeconds);
    if (!Number.isInteger(offset)) throw check.bad('offsetSeconds must be a whole number');
    setClockOffset(offset);
    return { ok: true };
  });

  open('POST', 'seed', ({ body }) => seed(app, body));

  // One heartbeat now, so that a test needs neither the real period nor a
  // short one that a busy machine would make a healthy socket miss.
  open('POST', 'heartbeat', () => {
    live.beatNow();
    return { ok: true };
  });

  // Cuts live sockets (all, or one user's) as a lost network would, so that
  // clients reconnect.
  open('POST', 'drop-sockets', ({ body }) => {
    if (body.userId !== undefined && !check.isUuid(body.userId)) throw check.bad('userId must be a user id');
    return { dropped: live.drop((conn) => body.userId === undefined || conn.userId === body.userId) };
  });

  // Takes a member out of a group chat or a server, as no public route does yet.
  open('POST', 'remove-member', ({ body }) => {
    const type = check.oneOf(body.type, 'type', ['group', 'space']);
    const id = check.text(body.id, 'id', { min: 1, max: 100 });
    if (!check.isUuid(body.userId)) throw check.bad('userId must be a user id');
    if (type === 'group') {
      const removed = removeGroupMember(store, id, body.userId);
      if (removed) { chat.recheck({ groupId: id }); voice.recheck({ groupId: id }); chat.changed('group', id); }
      return { removed };
    }
    const removed = removeSpaceMember(store, id, body.userId);
    if (removed) { chat.recheck({ spaceId: id }); voice.recheck({ spaceId: id }); }
    return { removed };
  });

  open('POST', 'release', ({ body }) => publishRelease(app, body));

  // The stand-in identity provider's consent: a code for the given Google account.
  open('POST', 'google/code', ({ body }) => ({ code: issueGoogleCode(store, body) }));

  return {
    // Runs before routing: a matching delay waits, then a matching failure is
    // returned as the answer to send instead of the route's.
    async applyFaults(method, path) {
      const delay = take('delay', method, path);
      if (delay) await new Promise((resolve) => { setTimeout(resolve, delay.ms); });
      const fail = take('fail', method, path);
      if (!fail) return null;
      // Without an error text the answer has an empty body, as a failing proxy would give.
      return fail.error === null ? new RawReply(fail.status, { 'Content-Length': 0 }) : jsonReply(fail.status, { error: fail.error });
    },
  };
}
