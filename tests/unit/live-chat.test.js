// The live chat socket without a browser: the page script's parts run against
// a fake clock, fake sockets and a stand-in core object.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

// The script is a plain page script; without `window` it hands its parts to
// `module.exports`.
function loadLiveScript() {
  const file = new URL('../../web/beta/chat-realtime.js', import.meta.url);
  const module = { exports: {} };
  vm.runInThisContext(`(function (module) {${readFileSync(file, 'utf8')}\n})`, { filename: file.pathname })(module);
  return module.exports;
}
const live = loadLiveScript();

import { settle, fakeClock, FakeSocket } from './fake-live.js';

// A page: the controller with its stand-in core, sockets, clock and typing line.
function page({ me = { id: 'me' } } = {}) {
  const clock = fakeClock();
  const p = {
    clock,
    state: { me, room: null },
    hidden: false,
    composer: '',
    backendUrl: 'https://127.0.0.1:8443',
    sockets: [],
    tickets: [], // [time, body]
    ticketFailure: null, // error the next ticket requests fail with
    loads: [], // [time, force]
    holdLoads: false,
    pendingLoads: [],
    loadFailure: null,
    refreshes: 0,
    typing: [],
    warnings: [],
  };
  p.core = {
    getState: () => ({ ...p.state }),
    async request(path, method, body) {
      assert.equal(path, '/v1/live/ticket');
      assert.equal(method, 'POST');
      p.tickets.push([clock.now(), body]);
      if (p.ticketFailure) throw p.ticketFailure(p);
      return { ticket: `ticket ${p.tickets.length}/+&=` };
    },
    loadMessages(force) {
      p.loads.push([clock.now(), force]);
      if (p.loadFailure) return Promise.reject(p.loadFailure);
      if (!p.holdLoads) return Promise.resolve();
      return new Promise((resolve) => p.pendingLoads.push(resolve));
    },
    refreshMessages() {
      p.refreshes += 1;
      return Promise.reject(new Error('403: not a member'));
    },
  };
  p.live = live.createLiveChat({
    api: () => p.core,
    backendUrl: () => p.backendUrl,
    openSocket: (url) => {
      const socket = new FakeSocket(url);
      p.sockets.push(socket);
      return socket;
    },
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    now: clock.now,
    isHidden: () => p.hidden,
    composerText: () => p.composer,
    showTyping: (names) => p.typing.push(names),
    warn: (...args) => p.warnings.push(args.join(' ')),
  });
  p.socket = () => p.sockets.at(-1);
  p.shownTyping = () => p.typing.at(-1) ?? [];
  // Follows a conversation and lets its first socket open.
  p.join = async (room = { type: 'group', id: 'g1' }) => {
    p.live.onTextRoom(room);
    await settle();
    p.socket().open();
    await settle();
  };
  p.finishLoads = async () => {
    for (const resolve of p.pendingLoads.splice(0)) resolve();
    await settle();
  };
  return p;
}

const gaps = (times) => times.slice(1).map((time, i) => Math.round((time - times[i]) * 100) / 100);

test('conversation keys, frames, socket addresses and typing texts', () => {
  const keys = [
    [{ type: 'channel', id: 'c1', name: 'general' }, 'channel:c1'],
    [{ type: 'group', id: 'g1' }, 'group:g1'],
    [{ type: 'voice', id: 'v1' }, null],
    [{ type: 'group', id: '' }, null],
    [{ type: 'group' }, null],
    [null, null],
  ];
  for (const [record, key] of keys) assert.equal(live.conversationKey(record), key, JSON.stringify(record));

  for (const junk of ['not json', '42', 'null', '"chat-changed"', '{"type":7}', '{}', undefined]) {
    assert.equal(live.parseFrame(junk), null, String(junk));
  }
  assert.deepEqual(live.parseFrame('{"type":"typing","active":true}'), { type: 'typing', active: true });

  // The ticket cannot add parameters or change the path.
  assert.equal(live.socketAddress('https://127.0.0.1:8443', 'a+b/c=&x=1'), 'wss://127.0.0.1:8443/v1/live?ticket=a%2Bb%2Fc%3D%26x%3D1');
  assert.equal(live.socketAddress('https://api.example.test/base/', 't'), 'wss://api.example.test/base/v1/live?ticket=t');
  assert.equal(live.socketAddress('http://localhost:9000', 't'), 'wss://localhost:9000/v1/live?ticket=t');

  const texts = [
    [[], ''],
    [['Ann'], 'Ann is typing…'],
    [['Ann', 'Bo'], 'Ann and Bo are typing…'],
    [['Ann', 'Bo', 'Cy'], 'Ann and Bo and others are typing…'],
    [['', 'Bo'], 'Someone and Bo are typing…'],
  ];
  for (const [names, text] of texts) assert.equal(live.typingText(names), text);
  // Names stand at the odd places, apart from the page's own words.
  assert.deepEqual(live.typingParts(['Ann', 'Bo']), ['', 'Ann', ' and ', 'Bo', ' are typing…']);
  assert.equal(live.typingName(7), 'Someone');
  assert.equal(live.typingName('x'.repeat(60)), 'x'.repeat(48));
  // 47 letters and an emoji: cut after the emoji, not inside it.
  assert.equal(live.typingName(`${'y'.repeat(47)}😀😀`), `${'y'.repeat(47)}😀`);
});

test('following: the same conversation keeps its socket, another one gets a new ticket and socket', async () => {
  const p = page();
  p.state.room = { type: 'channel', id: 'c1', name: 'general' };
  p.live.onNavigation();
  await settle();
  assert.deepEqual(p.tickets.map(([, body]) => body), [{ kind: 'channel', id: 'c1', mode: 'chat' }]);
  assert.equal(p.socket().url, 'wss://127.0.0.1:8443/v1/live?ticket=ticket%201%2F%2B%26%3D');
  const first = p.socket();
  first.open();
  assert.equal(p.live.connected(), true);

  p.live.onTextRoom({ type: 'channel', id: 'c1', name: 'renamed copy' });
  p.live.onSpace({ id: 'ignored' });
  await settle();
  assert.equal(p.tickets.length, 1);
  assert.equal(first.closedWith, null);

  p.live.onTextRoom({ type: 'group', id: 'g2' });
  await settle();
  assert.deepEqual(first.closedWith, [1000, 'Conversation changed']);
  assert.deepEqual(p.tickets.at(-1)[1], { kind: 'group', id: 'g2', mode: 'chat' });
  assert.notEqual(p.socket(), first);
  assert.equal(p.live.connected(), false);

  // A record that is no conversation (Home) follows nothing.
  p.live.onTextRoom({ type: 'space', id: 's1' });
  assert.deepEqual(p.socket().closedWith, [1000, 'Conversation changed']);
  await p.clock.advance(60_000);
  assert.equal(p.tickets.length, 2);
});

test('reconnect waits grow by 1.8 up to 12 s and start again at 800 ms after an open', async () => {
  const p = page();
  p.ticketFailure = () => new Error('Failed to fetch');
  p.live.onTextRoom({ type: 'group', id: 'g1' });
  await settle();
  await p.clock.advance(60_000);
  assert.deepEqual(gaps(p.tickets.map(([time]) => time)), [800, 1440, 2592, 4665.6, 8398.08, 12000, 12000, 12000]);

  p.ticketFailure = null;
  await p.clock.advance(12_000);
  p.socket().open();
  const before = p.tickets.length;
  p.socket().drop();
  await p.clock.advance(799);
  assert.equal(p.tickets.length, before);
  await p.clock.advance(1);
  assert.equal(p.tickets.length, before + 1);

  // A socket error closes it and is retried the same way.
  p.socket().open();
  p.socket().onerror();
  await settle();
  await p.clock.advance(800);
  assert.equal(p.tickets.length, before + 2);
});

test('stale attempts do nothing: a late ticket, a cancelled retry, an old socket', async () => {
  const p = page();
  const answers = [];
  p.core.request = () => new Promise((resolve) => answers.push(resolve));
  p.live.onTextRoom({ type: 'group', id: 'g1' });
  p.live.onTextRoom({ type: 'group', id: 'g2' });
  answers[0]({ ticket: 'for g1' });
  await settle();
  assert.equal(p.sockets.length, 0, 'a ticket asked for g1 opens nothing once g2 is followed');
  answers[1]({ ticket: 'for g2' });
  await settle();
  assert.equal(p.socket().url, 'wss://127.0.0.1:8443/v1/live?ticket=for%20g2');

  const q = page();
  await q.join();
  const old = q.socket();
  old.drop();
  q.live.onTextRoom(null);
  await q.clock.advance(60_000);
  assert.equal(q.tickets.length, 1, 'leaving cancels the pending reconnect');

  await q.join({ type: 'group', id: 'g3' });
  const current = q.socket();
  old.onmessage?.({ data: '{"type":"chat-changed"}' });
  old.onclose?.({ code: 1006 });
  await q.clock.advance(5_000);
  assert.equal(q.live.connected(), true);
  assert.equal(current.closedWith, null);
});

test('chat-changed bursts are coalesced into paced reloads', async () => {
  const p = page();
  await p.join();
  assert.equal(p.loads.length, 1, 'an open reloads at once');
  const opened = p.clock.now();

  // Ten notices within 50 ms: one reload, at least 70 ms after the first notice
  // and 160 ms after the previous reload started.
  for (let i = 0; i < 10; i += 1) {
    p.socket().receive({ type: 'chat-changed' });
    await p.clock.advance(5);
  }
  await p.clock.advance(300);
  assert.deepEqual(p.loads.map(([time]) => time - opened), [0, 160]);
  assert.ok(p.loads.every(([, force]) => force === false));

  // Notices during a running reload cause exactly one more, after it ends.
  p.holdLoads = true;
  p.socket().receive({ type: 'chat-changed' });
  await p.clock.advance(100);
  p.socket().receive({ type: 'chat-changed' });
  p.socket().receive({ type: 'chat-changed' });
  await p.clock.advance(1_000);
  assert.equal(p.loads.length, 3, 'the third reload is still running');
  const released = p.clock.now();
  await p.finishLoads();
  await p.clock.advance(1_000);
  assert.equal(p.loads.length, 4);
  assert.equal(p.loads[3][0] - released, 70);
  await p.finishLoads();
  await p.clock.advance(1_000);
  assert.equal(p.loads.length, 4);

  p.holdLoads = false;
  p.loadFailure = new Error('Request failed (500)');
  p.socket().receive({ type: 'chat-changed' });
  await p.clock.advance(200);
  assert.deepEqual(p.warnings, ['Velmo real-time refresh failed: Request failed (500)']);
});

test('remote typing: shown by name, cleaned of junk, expired by the sweep, cleared on close', async () => {
  const p = page();
  await p.join();
  const socket = p.socket();
  const idle = p.clock.pending();
  p.typing = [];
  socket.receive({ type: 'typing', userId: 'me', name: 'Me', active: true });
  socket.receive({ type: 'typing', userId: 42, name: 'Number', active: true });
  socket.receive('{"type":"typing", broken');
  socket.receive({ type: 'unknown-kind' });
  assert.deepEqual(p.typing, [], 'own, non-text and invalid frames change nothing');
  assert.equal(p.live.connected(), true);

  socket.receive({ type: 'typing', userId: 'u1', name: 'Ann', active: true });
  socket.receive({ type: 'typing', userId: 'u2', name: 'B'.repeat(60), active: true });
  socket.receive({ type: 'typing', userId: 'u3', active: true });
  socket.receive({ type: 'typing', userId: 'u4', name: 'Dee', active: true });
  assert.deepEqual(p.shownTyping(), ['Ann', 'B'.repeat(48), 'Someone']);
  socket.receive({ type: 'typing', userId: 'u2', name: 'Bo', active: false });
  assert.deepEqual(p.shownTyping(), ['Ann', 'Someone', 'Dee']);

  // Ann keeps typing; the others stop sending and fade out within 4.0–4.7 s.
  await p.clock.advance(3_000);
  socket.receive({ type: 'typing', userId: 'u1', name: 'Ann', active: true });
  await p.clock.advance(999);
  assert.deepEqual(p.shownTyping(), ['Ann', 'Someone', 'Dee']);
  await p.clock.advance(701);
  assert.deepEqual(p.shownTyping(), ['Ann']);
  assert.equal(p.clock.pending(), idle + 1, 'the sweep runs while someone is typing');
  await p.clock.advance(5_000);
  assert.deepEqual(p.shownTyping(), []);
  assert.equal(p.clock.pending(), idle, 'and stops once nobody is');

  socket.receive({ type: 'typing', userId: 'u1', name: 'Ann', active: true });
  socket.drop();
  assert.deepEqual(p.shownTyping(), []);

  // A redraw between an expiry and the next sweep leaves the expired name out.
  const q = page();
  await q.join();
  await q.clock.advance(100);
  q.socket().receive({ type: 'typing', userId: 'u1', name: 'Ann', active: true });
  await q.clock.advance(4_050);
  q.socket().receive({ type: 'typing', userId: 'u2', name: 'Bo', active: true });
  assert.deepEqual(q.shownTyping(), ['Bo']);
});

test('own typing: announced once per 2.2 s, ended after 2.8 s idle, on stop and on an empty composer', async () => {
  const p = page();
  p.composer = 'hel';
  p.live.onTextRoom({ type: 'group', id: 'g1' });
  await settle();
  p.live.typingInput();
  assert.equal(p.socket().sent.length, 0, 'nothing is announced before the socket opens');
  p.socket().open();
  const sent = p.socket().sent;
  assert.deepEqual(sent, [{ type: 'typing', active: true }], 'text already waiting is announced on open');

  for (let i = 0; i < 5; i += 1) {
    await p.clock.advance(500);
    p.live.typingInput();
  }
  assert.equal(sent.length, 2, 'a second announcement once 2.2 s have passed');
  await p.clock.advance(2_799);
  assert.equal(sent.length, 2);
  await p.clock.advance(1);
  assert.deepEqual(sent.at(-1), { type: 'typing', active: false });

  p.live.typingInput();
  p.live.stopTyping();
  p.live.stopTyping();
  assert.deepEqual(sent.slice(3), [{ type: 'typing', active: true }, { type: 'typing', active: false }]);

  p.live.typingInput();
  p.composer = '   \n';
  p.live.typingInput();
  assert.deepEqual(sent.slice(5), [{ type: 'typing', active: true }, { type: 'typing', active: false }]);

  // Leaving the conversation ends an announced signal before the socket closes.
  p.composer = 'x';
  p.live.typingInput();
  const socket = p.socket();
  p.live.onLogout();
  assert.deepEqual(socket.sent.at(-1), { type: 'typing', active: false });
  assert.deepEqual(socket.closedWith, [1000, 'Conversation changed']);
});

test('access-revoked: the socket closes for good and the core re-reads with force', async () => {
  const p = page();
  await p.join();
  p.socket().receive({ type: 'access-revoked' });
  await settle();
  assert.deepEqual(p.socket().closedWith, [1000, 'Conversation changed']);
  assert.equal(p.refreshes, 1, 'the forced re-read ran; its failure is swallowed');
  await p.clock.advance(60_000);
  assert.equal(p.tickets.length, 1);
  assert.equal(p.live.connected(), false);
});

test('signed out: no tickets, and a 401 on a ticket does not start a retry loop', async () => {
  const p = page({ me: null });
  p.live.onTextRoom({ type: 'group', id: 'g1' });
  await p.clock.advance(60_000);
  assert.equal(p.tickets.length, 0);

  // The core's 401 rule clears `me` before the request fails.
  const q = page();
  await q.join();
  q.ticketFailure = (page) => {
    page.state.me = null;
    return Object.assign(new Error('Session expired'), { status: 401 });
  };
  q.socket().drop();
  await q.clock.advance(120_000);
  assert.equal(q.tickets.length, 2);
});

test('hidden page: the socket closes and nothing reconnects; visible again reconnects and reloads at once', async () => {
  const p = page();
  await p.join();
  p.socket().receive({ type: 'typing', userId: 'u1', name: 'Ann', active: true });
  p.hidden = true;
  p.live.pageHidden();
  assert.deepEqual(p.socket().closedWith, [1000, 'Conversation changed']);
  assert.deepEqual(p.shownTyping(), []);
  await p.clock.advance(60_000);
  assert.equal(p.tickets.length, 1);
  assert.equal(p.loads.length, 1);

  p.hidden = false;
  p.live.pageVisible();
  await settle();
  assert.equal(p.tickets.length, 2);
  assert.equal(p.loads.length, 2, 'the reload does not wait for the socket');
  p.socket().open();
  assert.equal(p.live.connected(), true);
});

test('an unknown backend address asks for no ticket and is tried again later', async () => {
  const p = page();
  p.backendUrl = undefined;
  p.live.onTextRoom({ type: 'group', id: 'g1' });
  await p.clock.advance(5_000);
  assert.equal(p.tickets.length, 0);
  p.backendUrl = 'https://127.0.0.1:8443';
  await p.clock.advance(5_000);
  assert.equal(p.tickets.length, 1);
  assert.equal(p.sockets.length, 1);
});
