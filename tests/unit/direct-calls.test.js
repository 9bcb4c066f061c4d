// Direct calls without a browser: the rules the panel is drawn from, and the
// call state and notify socket on a fake core, engine, clock and sockets.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  callOfFrame, callPath, isLive, panelSignature, panelView, pickListed, readStatus,
} from '../../web/beta/dm-calls-src/rules.js';
import { createCalls } from '../../web/beta/dm-calls-src/calls.js';
import { createNotifySocket } from '../../web/beta/dm-calls-src/notify-socket.js';
import { FakeSocket, fakeClock, settle } from './fake-live.js';

const ME = 'me-id';
const OTHER = 'other-id';
const NOW = 1_000_000; // ms, the fake clock's start
const SOON = NOW / 1000 + 40;

const call = (fields = {}) => ({
  id: 'call-1', group_id: 'dm-1', caller_id: OTHER, callee_id: ME, caller_name: 'Olga', callee_name: 'Mia',
  status: 'ringing', mode: 'voice', expires_at: SOON, ...fields,
});

test('a call is live while ringing or accepted and before its expiry; nothing else is', () => {
  const cases = [
    [call(), true],
    [call({ status: 'accepted' }), true],
    [call({ expires_at: NOW / 1000 }), false],
    [call({ expires_at: NOW / 1000 + 0.001 }), true],
    [call({ status: 'declined' }), false],
    [call({ status: 'missed' }), false],
    [call({ expires_at: String(SOON) }), false],
    [call({ expires_at: Number.NaN }), false],
    [call({ expires_at: undefined }), false],
    [null, false],
  ];
  for (const [record, live] of cases) assert.equal(isLive(record, NOW), live, JSON.stringify(record));
});

test('the panel follows the call and the engine, row by row', () => {
  const room = 'dm-1';
  const peers = (...states) => states.map((connection) => ({ connection }));
  const cases = [
    ['ringing, outgoing', call({ caller_id: ME, callee_id: OTHER }), { room, connected: true }, 'Calling…', ['Cancel call']],
    ['ringing, incoming video', call({ mode: 'video' }), {}, 'Incoming video call', ['Answer', 'Decline']],
    ['accepted, reconnecting', call({ status: 'accepted' }), { room, reconnecting: true }, 'Reconnecting call…', ['End call']],
    ['accepted, outside the room', call({ status: 'accepted' }), { room: 'elsewhere' }, 'Call accepted · waiting to connect', ['Join call', 'End call']],
    ['accepted, joining its room', call({ status: 'accepted' }), { room }, 'Call accepted · waiting to connect', ['End call']],
    ['accepted, connected elsewhere', call({ status: 'accepted' }), { room: 'elsewhere', connected: true, peers: peers('connected') }, 'In call · connected', ['Join call', 'End call']],
    ['accepted, in its room, peer connecting', call({ status: 'accepted' }), { room, connected: true, peers: peers('new', 'connecting') }, 'In call · connecting',
      ['Mute', 'Deafen', 'Camera on', 'Share screen', 'End call']],
    ['accepted, in its room, everything on', call({ status: 'accepted' }), { room, connected: true, muted: true, deafened: true, camera: true, sharing: true, peers: peers('connected') },
      'In call · connected', ['Unmute', 'Undeafen', 'Camera off', 'Stop sharing', 'End call']],
  ];
  for (const [name, record, status, line, labels] of cases) {
    const view = panelView(record, ME, readStatus(status), 'granted');
    assert.equal(view.line, line, name);
    assert.deepEqual(view.actions.map((a) => a.label), labels, name);
    assert.equal(view.restoring, line === 'Reconnecting call…', name);
  }
  const kinds = panelView(call(), ME, readStatus(null), 'default').actions.map((a) => a.kind);
  assert.deepEqual(kinds, ['primary', 'danger']);
  const outgoing = panelView(call({ caller_id: ME, callee_id: OTHER, callee_name: '' }), ME, readStatus(null), 'denied');
  assert.deepEqual([outgoing.name, outgoing.symbol, outgoing.alerts], ['Private conversation', '☎', false]);
  assert.equal(panelView(call(), ME, readStatus(null), 'default').alerts, true);
  assert.equal(panelView(call(), ME, readStatus(null), 'unsupported').alerts, false);
});

test('the signature changes with what the panel shows and only then', () => {
  const base = readStatus({ room: 'dm-1', connected: true, peers: [{ connection: 'connecting' }] });
  const same = panelSignature(call(), base, 'granted');
  assert.equal(panelSignature(call(), readStatus({ ...base, peers: [{ connection: 'connecting', name: 'other' }] }), 'granted'), same);
  for (const changed of [
    panelSignature(call(), readStatus({ ...base, peers: [{ connection: 'connected' }] }), 'granted'),
    panelSignature(call(), base, 'default'),
    panelSignature(call({ expires_at: SOON + 1 }), base, 'granted'),
    panelSignature(call(), readStatus({ ...base, sharing: true }), 'granted'),
  ]) assert.notEqual(changed, same);
});

test('frames count only for the signed-in user\'s own calls; the list prefers the held call', () => {
  assert.equal(callOfFrame({ type: 'dm-call', call: call({ caller_id: 'x', callee_id: 'y' }) }, ME), null);
  assert.equal(callOfFrame({ type: 'chat-changed', call: call() }, ME), null);
  assert.equal(callOfFrame({ type: 'dm-call' }, ME), null);
  assert.equal(callOfFrame({ type: 'dm-call', call: call() }, null), null);
  assert.equal(callOfFrame({ type: 'dm-call', call: call() }, ME).id, 'call-1');

  const list = [call({ id: 'old', status: 'ended' }), call({ id: 'a' }), call({ id: 'b' })];
  assert.equal(pickListed(list, 'b', NOW).id, 'b');
  assert.equal(pickListed(list, 'old', NOW).id, 'a');
  assert.equal(pickListed(list, null, NOW).id, 'a');
  assert.equal(pickListed(undefined, null, NOW), null);
  assert.equal(pickListed([null, 'x'], null, NOW), null);
});

test('the call id goes into the path as one encoded segment', () => {
  assert.equal(callPath('ab-12'), '/v1/direct-calls/ab-12');
  assert.equal(callPath('../spaces?x=1#y'), '/v1/direct-calls/..%2Fspaces%3Fx%3D1%23y');
});

// ---- the call state on fakes ------------------------------------------

function world({ groups = [{ id: 'dm-1', name: 'Olga', is_direct: true }], room = null } = {}) {
  const clock = fakeClock(NOW);
  const t = {
    clock,
    requests: [],
    toasts: [],
    warnings: [],
    notices: [],
    drawn: [],
    answers: {}, // "METHOD path" -> value or function(body) returning it (a thrown error rejects)
    hidden: false,
    permission: 'granted',
    viewOpen: false,
    status: { room: null, connected: false, peers: [] },
  };
  t.engine = {
    joins: [],
    leaves: 0,
    getStatus: () => t.status,
    joinDirect: async (group, mode) => {
      t.engine.joins.push([group.id, mode]);
      t.status = { ...t.status, room: group.id };
    },
    // Like the engine, leaving reports the leave back at once.
    leave: async () => {
      t.engine.leaves += 1;
      const left = t.status.room;
      t.status = { ...t.status, room: null };
      t.calls.voiceEnded(left);
    },
  };
  t.core = {
    getState: () => ({ me: { id: ME }, room, groups }),
    toast: (text) => t.toasts.push(text),
    refreshNavigation: async () => {},
    request: async (path, method = 'GET', body) => {
      t.requests.push([method, path, body]);
      const answer = t.answers[`${method} ${path}`];
      return typeof answer === 'function' ? answer(body) : answer ?? {};
    },
  };
  t.calls = createCalls({
    api: () => t.core,
    voice: () => t.engine,
    now: clock.now,
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    roomViewOpen: () => t.viewOpen,
    permission: () => t.permission,
    pageHidden: () => t.hidden,
    notify: (notice) => t.notices.push(notice),
    draw: (view) => t.drawn.push(view),
    warn: (...args) => t.warnings.push(args.join(' ')),
  });
  t.shown = () => t.drawn.at(-1) ?? null;
  t.frame = (fields) => t.calls.handleFrame({ type: 'dm-call', call: call(fields) });
  t.patches = () => t.requests.filter(([method]) => method === 'PATCH').map(([, path, body]) => `${path} ${body.action}`);
  t.calls.begin();
  return t;
}

test('an incoming call rings with a notice only while hidden and allowed; a second call and stray ends change nothing', async () => {
  const t = world();
  t.hidden = true;
  t.frame({ id: 'c/1' });
  assert.deepEqual(t.shown().actions.map((a) => a.id), ['answer', 'decline']);
  assert.deepEqual(t.notices, [{ title: 'Incoming Velmo call', body: 'Olga is calling', tag: 'velmo-call-c/1' }]);
  t.frame({ id: 'c/1' });
  assert.equal(t.notices.length, 1, 'the same call is announced once');

  const drawsBefore = t.drawn.length;
  t.frame({ id: 'second', caller_name: 'Sam' });
  t.frame({ id: 'second', status: 'ended' });
  t.frame({ id: 'c/1', caller_id: 'x', callee_id: 'y', status: 'ended' });
  assert.equal(t.calls.getCurrent().id, 'c/1');
  assert.equal(t.drawn.length, drawsBefore);
  assert.deepEqual([t.notices.length, t.requests, t.toasts], [1, [], []]);

  t.frame({ id: 'c/1', status: 'missed' });
  assert.equal(t.shown(), null);
  assert.deepEqual(t.toasts, [], 'a missed call passes silently');
  // Once the first is over, the next one is taken, visible page: no notice.
  t.hidden = false;
  t.frame({ id: 'third', caller_name: '' });
  assert.equal(t.shown().name, 'Private conversation');
  t.permission = 'default';
  t.hidden = true;
  t.frame({ id: 'third', status: 'ended' });
  t.frame({ id: 'fourth' });
  assert.deepEqual([t.notices.length, t.toasts], [1, ['Call ended']]);
});

test('answering accepts through the encoded path and joins the call\'s room; the room view then hides the panel', async () => {
  const t = world();
  t.answers['PATCH /v1/direct-calls/a%2Fb'] = () => ({ call: call({ id: 'a/b', status: 'accepted', mode: 'video', expires_at: SOON + 3600 }) });
  t.frame({ id: 'a/b', mode: 'video' });
  await t.calls.answer();
  assert.deepEqual(t.patches(), ['/v1/direct-calls/a%2Fb accept']);
  assert.deepEqual(t.engine.joins, [['dm-1', 'video']]);
  assert.deepEqual(t.shown().actions.map((a) => a.id), ['end'], 'joining: End call alone');
  t.viewOpen = true;
  t.calls.redraw();
  assert.equal(t.shown(), null);
  t.viewOpen = false;
  t.calls.redraw();
  assert.equal(t.shown().line, 'Call accepted · waiting to connect');
});

test('a group that is nowhere fails the answer with its text and reads the list again', async () => {
  const t = world({ groups: [] });
  t.answers['PATCH /v1/direct-calls/call-1'] = { call: call({ status: 'accepted' }) };
  t.answers['GET /v1/direct-calls'] = { calls: [call({ status: 'accepted' })] };
  t.frame({});
  await t.calls.answer();
  assert.deepEqual(t.toasts, ['DM not found. Reopen the conversation.']);
  assert.deepEqual(t.requests.map(([m, p]) => `${m} ${p}`), ['PATCH /v1/direct-calls/call-1', 'GET /v1/direct-calls']);
  assert.deepEqual(t.shown().actions.map((a) => a.id), ['join', 'end']);
});

test('hanging up leaves the room once and ends the call once, though the engine reports the leave', async () => {
  const t = world();
  t.frame({ id: 'x y', status: 'accepted' });
  t.status = { room: 'dm-1', connected: true, peers: [] };
  await Promise.all([t.calls.hangup(), t.calls.hangup()]);
  assert.equal(t.engine.leaves, 1);
  assert.deepEqual(t.patches(), ['/v1/direct-calls/x%20y end']);
  assert.equal(t.shown(), null);
  assert.deepEqual(t.warnings, []);

  // Ending a call that is already over is quiet; other failures are logged only.
  for (const [error, logged] of [['Call already ended', false], ['This call is NO LONGER active', false], ['Server on fire', true]]) {
    t.warnings.length = 0;
    t.answers['PATCH /v1/direct-calls/call-1'] = () => { throw new Error(error); };
    t.frame({ status: 'accepted' });
    await t.calls.hangup();
    assert.equal(t.warnings.length > 0 && t.warnings[0].startsWith('Velmo hangup:'), logged, error);
    assert.deepEqual(t.toasts, []);
  }
});

test('the end frame of the other side leaves the room without a second hang-up', async () => {
  const t = world();
  t.frame({ status: 'accepted' });
  t.status = { room: 'dm-1', connected: true, peers: [] };
  t.frame({ status: 'ended' });
  await settle();
  assert.deepEqual([t.engine.leaves, t.patches(), t.toasts], [1, [], ['Call ended']]);
});

test('an expired call is dropped within 2.5 s with no request and no toast, and the engine leaves its room', async () => {
  const t = world();
  t.frame({ status: 'accepted', expires_at: NOW / 1000 + 10 });
  t.status = { room: 'dm-1', connected: false, peers: [] };
  await t.clock.advance(10_000 - 1);
  assert.notEqual(t.calls.getCurrent(), null);
  await t.clock.advance(2_500);
  assert.equal(t.calls.getCurrent(), null);
  assert.equal(t.shown(), null);
  assert.deepEqual([t.requests, t.toasts, t.engine.leaves], [[], [], 1]);
});

test('a second press while the first is placing fails alone and never cancels the first call', async () => {
  const t = world({ room: { id: 'dm-1', type: 'group', is_direct: true } });
  let placed = 0;
  t.answers['POST /v1/direct-calls'] = () => {
    placed += 1;
    if (placed === 1) return { call: call({ caller_id: ME, callee_id: OTHER }) };
    throw new Error('A call is already active in this conversation');
  };
  await Promise.all([t.calls.start('voice'), t.calls.start('voice')]);
  assert.deepEqual(t.toasts, ['A call is already active in this conversation']);
  assert.deepEqual(t.patches(), []);
  assert.equal(t.shown().line, 'Calling…');
  await t.calls.start('video');
  assert.deepEqual(t.toasts.at(-1), 'Finish your current call first');
});

test('declining forgets the call first, so the backend\'s own decline frame shows no toast', async () => {
  const t = world();
  t.frame({});
  t.answers['PATCH /v1/direct-calls/call-1'] = () => {
    t.frame({ status: 'declined' });
    return { ok: true };
  };
  await t.calls.decline();
  assert.deepEqual([t.patches(), t.toasts, t.shown()], [['/v1/direct-calls/call-1 decline'], [], null]);
});

test('Answer then Decline before the reply stays declined: no join; an accept the backend took is ended for the caller', async () => {
  // The backend took the accept first, or the decline (and refused the accept).
  for (const [name, settleAccept, patches] of [
    ['accepted', (reply) => reply.resolve({ call: call({ status: 'accepted' }) }), ['accept', 'decline', 'end']],
    ['refused', (reply) => reply.reject(new Error('This call is no longer active')), ['accept', 'decline']],
  ]) {
    const t = world();
    const reply = {};
    t.answers['PATCH /v1/direct-calls/call-1'] = (body) => (body.action === 'accept' ? new Promise((resolve, reject) => Object.assign(reply, { resolve, reject })) : { ok: true });
    t.frame({});
    const answering = t.calls.answer();
    await settle();
    await t.calls.decline();
    settleAccept(reply);
    await answering;
    assert.deepEqual(t.engine.joins, [], name);
    assert.equal(t.calls.getCurrent(), null, name);
    assert.equal(t.shown(), null, name);
    assert.deepEqual(t.patches(), patches.map((action) => `/v1/direct-calls/call-1 ${action}`), name);
    assert.deepEqual([t.toasts, t.warnings, t.requests.filter(([method]) => method === 'GET')], [[], [], []], name);
  }
});

test('an accept taken in the ring\'s last moment keeps the call though the ring runs out before the reply; a second press sends nothing', async () => {
  // While the reply is on its way the ring expires; the backend's frame for
  // the accepted call may come before the reply, or a terminal one instead.
  for (const [name, meanwhile, outcome, joins, patches, shown] of [
    ['reply alone', () => {}, 'accepted', [['dm-1', 'voice']], ['accept'], 'Call accepted · waiting to connect'],
    ['accepted frame first', (t) => t.frame({ status: 'accepted', expires_at: SOON + 3600 }), 'accepted', [['dm-1', 'voice']], ['accept'],
      'Call accepted · waiting to connect'],
    ['missed frame, accept refused', (t) => t.frame({ status: 'missed' }), 'refused', [], ['accept'], null],
  ]) {
    const t = world();
    const reply = {};
    t.answers['PATCH /v1/direct-calls/call-1'] = (body) => (body.action === 'accept' ? new Promise((resolve, reject) => Object.assign(reply, { resolve, reject })) : {});
    t.frame({ expires_at: NOW / 1000 + 1 });
    const answering = t.calls.answer();
    await settle();
    await t.calls.answer(); // a second press while the accept is on its way
    await t.clock.advance(2_500);
    assert.equal(t.calls.getCurrent(), null, `${name}: the ring ran out here`);
    meanwhile(t);
    if (outcome === 'accepted') reply.resolve({ call: call({ status: 'accepted', expires_at: SOON + 3600 }) });
    else reply.reject(new Error('This call is no longer ringing'));
    await answering;
    assert.deepEqual(t.engine.joins, joins, name);
    assert.deepEqual(t.patches(), patches.map((action) => `/v1/direct-calls/call-1 ${action}`), name);
    assert.equal(t.shown()?.line ?? null, shown, name);
    assert.deepEqual([t.toasts, t.warnings], [[], []], name);
  }
});

test('a call ended while the navigation reloads seats nobody, whether answering or joining it', async () => {
  for (const [name, status, act] of [['answer', 'ringing', (t) => t.calls.answer()], ['Join call', 'accepted', (t) => t.calls.joinAccepted()]]) {
    const groups = [];
    const t = world({ groups });
    t.answers['PATCH /v1/direct-calls/call-1'] = { call: call({ status: 'accepted' }) };
    t.core.refreshNavigation = async () => {
      groups.push({ id: 'dm-1', name: 'Olga', is_direct: true });
      t.frame({ status: 'ended' });
    };
    t.frame({ status });
    await act(t);
    assert.deepEqual(t.engine.joins, [], name);
    assert.equal(t.calls.getCurrent(), null, name);
    assert.deepEqual(t.toasts, ['Call ended'], name);
  }
});

test('a list that answers after a newer frame is not used', async () => {
  const t = world();
  let release;
  t.answers['GET /v1/direct-calls'] = () => new Promise((resolve) => { release = resolve; });
  const reading = t.calls.refreshCalls();
  await settle();
  t.frame({});
  release({ calls: [] });
  await reading;
  assert.equal(t.calls.getCurrent()?.id, 'call-1');
});

// ---- the notify socket ------------------------------------------------

function socketWorld() {
  const clock = fakeClock(NOW);
  const t = { clock, sockets: [], tickets: [], opens: 0, frames: [], warnings: [], running: true, ticketFails: 0 };
  t.notify = createNotifySocket({
    api: () => ({
      getState: () => ({ me: { id: ME } }),
      request: async (path, method, body) => {
        t.tickets.push(body);
        if (t.ticketFails > 0) {
          t.ticketFails -= 1;
          throw new Error('Request failed (503)');
        }
        return { ticket: `t ${t.tickets.length}` };
      },
    }),
    running: () => t.running,
    backendUrl: () => 'https://backend.test',
    openSocket: (url) => {
      const socket = new FakeSocket(url);
      t.sockets.push(socket);
      return socket;
    },
    socketAddress: (base, ticket) => `${base}/v1/live?ticket=${encodeURIComponent(ticket)}`,
    parseFrame: (data) => JSON.parse(data),
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    onOpen: () => { t.opens += 1; },
    onFrame: (frame) => t.frames.push(frame),
    warn: (...args) => t.warnings.push(String(args[0])),
  });
  return t;
}

test('the notify socket asks a notify ticket, reopens 3 s after a close and 5 s after a failed ticket, at fixed delays', async () => {
  const t = socketWorld();
  await t.notify.connect();
  await t.notify.connect();
  assert.deepEqual(t.tickets, [{ kind: 'notify', id: ME, mode: 'notify' }]);
  assert.equal(t.sockets[0].url, 'https://backend.test/v1/live?ticket=t%201');
  t.sockets[0].open();
  t.sockets[0].receive({ type: 'dm-call', call: { id: 'c' } });
  t.sockets[0].receive('not json');
  assert.deepEqual([t.opens, t.frames.length, t.warnings], [1, 1, ['Velmo call event:']]);

  for (let round = 0; round < 3; round += 1) {
    const before = t.sockets.length;
    t.held = t.sockets.at(-1);
    t.held.drop();
    await t.clock.advance(2999);
    assert.equal(t.sockets.length, before, 'waits the full 3 s');
    await t.clock.advance(1);
    assert.equal(t.sockets.length, before + 1, `round ${round} reopens after 3 s`);
    t.sockets.at(-1).open();
  }
  assert.equal(t.opens, 4, 'every opening is reported, so the list is read again');

  t.ticketFails = 2;
  t.sockets.at(-1).drop();
  await t.clock.advance(3000);
  const asked = t.tickets.length;
  await t.clock.advance(4999);
  assert.equal(t.tickets.length, asked);
  await t.clock.advance(1);
  assert.equal(t.tickets.length, asked + 1, 'a failed ticket retries after 5 s, the same each time');
  await t.clock.advance(5000);
  assert.equal(t.sockets.at(-1).readyState, 0, 'the third ticket opened a socket');
});

test('a stopped socket stays closed: its late events and a ticket asked before the stop do nothing', async () => {
  const t = socketWorld();
  await t.notify.connect();
  const old = t.sockets[0];
  old.open();
  t.notify.stop();
  t.running = false;
  await settle();
  old.receive({ type: 'dm-call' });
  old.drop();
  await t.clock.advance(10_000);
  assert.deepEqual([t.sockets.length, t.frames.length, t.opens], [1, 0, 1]);

  // Signed in again while the old ticket is still out: only the new one opens.
  t.running = true;
  const pending = t.notify.connect();
  t.notify.stop();
  await pending;
  assert.equal(t.sockets.length, 1);
  await t.notify.connect();
  assert.equal(t.sockets.length, 2);
  // Stopped while opening: the socket closes itself at open and does not come back.
  t.running = false;
  t.sockets[1].open();
  assert.ok(t.sockets[1].closedWith);
  await t.clock.advance(10_000);
  assert.equal(t.sockets.length, 2);
});
