// The call engine's session and mesh without a browser: fake sockets, fake
// peer connections and a clock that moves only when told.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { elapsedText, readStreamMeta, roomsPath, readPeerStats, categoryHeadingShown } from '../../web/beta/voice-src/rules.js';
import { settle } from './fake-live.js';
import { engine, joined, ROOM } from './voice-engine-fake.js';

test('a lost socket reconnects at 1, 2, 4, 8 and 12 s with a fresh ticket each time; the sixth scheduling gives up without a toast', async () => {
  const t = await joined();
  assert.equal(t.tickets(), 1);
  t.socket().drop();
  assert.equal(t.dockText(), 'Reconnecting…');
  const docksAtDrop = t.docks;
  assert.ok(docksAtDrop > 0);
  for (const [at, delay] of [1000, 2000, 4000, 8000, 12000].entries()) {
    await t.clock.advance(delay - 1);
    assert.equal(t.tickets(), at + 1, `attempt ${at + 1} waits its full delay`);
    await t.clock.advance(1);
    assert.equal(t.tickets(), at + 2, `attempt ${at + 1} asks a fresh ticket`);
    assert.equal(t.call.attempts, at + 1);
    t.socket().drop(); // never opens
  }
  assert.equal(t.call.room, null, 'the sixth scheduling ends the session');
  assert.deepEqual(t.toasts, []);
  assert.equal(t.mic.stopped, true);
  await t.clock.advance(60000);
  assert.equal(t.tickets(), 6);
});

test('a socket that never opens is closed after 10 s and counts one attempt', async () => {
  const t = engine();
  await t.session.join(ROOM);
  const first = t.socket();
  await t.clock.advance(9999);
  assert.equal(first.closedWith, null);
  await t.clock.advance(1);
  assert.ok(first.closedWith);
  assert.equal(t.call.attempts, 1);
  assert.equal(t.call.reconnecting, true);
});

test('30 s open resets the attempt count; a drop after 20 s keeps it', async () => {
  const t = await joined();
  t.socket().drop();
  await t.clock.advance(1000);
  t.socket().open();
  await t.clock.advance(20000);
  assert.equal(t.call.attempts, 1);
  t.socket().drop();
  await t.clock.advance(2000);
  assert.equal(t.call.attempts, 2, 'the second delay was 2 s');
  t.socket().open();
  await t.clock.advance(30000);
  assert.equal(t.call.attempts, 0);
});

test('events of a stale generation do nothing', async () => {
  const t = await joined();
  const old = t.socket();
  await t.session.leave();
  assert.deepEqual(old.closedWith, [1000, 'Leaving room']);
  await t.session.join(ROOM);
  old.receive({ type: 'participants', selfId: 'x', participants: [{ peerId: 'ghost', name: 'Ghost' }] });
  old.drop();
  await settle();
  assert.equal(t.call.peers.size, 0);
  assert.equal(t.call.reconnecting, false);
  assert.equal(t.tickets(), 2);
});

test('early ICE and states wait for their peer and are applied in order', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'rtc-ice', from: 'p2', candidate: { candidate: 'c1' } });
  s.receive({ type: 'voice-state', from: 'p2', value: false });
  s.receive({ type: 'voice-state', from: 'p2', value: true });
  s.receive({ type: 'stream-meta', from: 'p2', active: true, label: 'x'.repeat(100), startedAt: 5 });
  s.receive({ type: 'screen-state', from: 'p2', value: false });
  s.receive({ type: 'rtc-ice', from: 'p2', candidate: { candidate: 'c2' } });
  assert.equal(t.call.peers.size, 0);
  s.receive({ type: 'rtc-offer', from: 'p2', description: { type: 'offer', sdp: 'o' } });
  s.receive({ type: 'rtc-ice', from: 'p2', candidate: { candidate: 'c3' } });
  await settle();
  const peer = t.call.peers.get('p2');
  assert.equal(peer.muted, true, 'the later voice-state replaced the earlier one');
  assert.equal(peer.screenActive, false, 'a stored screen-state decides over stream-meta');
  assert.equal(peer.streamLabel.length, 80);
  assert.deepEqual(t.pcs[0].added.map((c) => c.candidate), ['c1', 'c2', 'c3']);
  assert.equal(peer.audioSender.track, t.mic, 'the microphone is in slot 1 of the answer');
  assert.deepEqual(t.sent('rtc-answer').map((f) => f.to), ['p2']);
  assert.equal(t.call.earlyStates.size, 0);
});

test('state frames that repeat what is known redraw nothing; a change redraws the view', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'participant-joined', peer: { peerId: 'p2', userId: 'u2', name: 'Ben' } });
  await settle();
  const before = t.views;
  // What every member sends a newcomer: nothing shared, camera off, microphone on.
  for (const type of ['screen-state', 'camera-state', 'voice-state']) s.receive({ type, from: 'p2', value: false });
  s.receive({ type: 'stream-meta', from: 'p2', active: false });
  assert.equal(t.views, before);
  s.receive({ type: 'voice-state', from: 'p2', value: true });
  assert.equal(t.call.peers.get('p2').muted, true);
  assert.equal(t.views, before + 1);
});

test('a stray answer creates no participant; the newcomer offers four sendrecv slots once', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'rtc-answer', from: 'stranger', description: { type: 'answer', sdp: 'a' } });
  s.receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1', userId: 'u1', name: 'Ann' }] });
  await settle();
  assert.deepEqual([...t.call.peers.keys()], ['p1']);
  const pc = t.pcs[0];
  assert.deepEqual(pc.transceivers.map((x) => [x.receiver.track.kind, x.direction]),
    [['audio', 'sendrecv'], ['audio', 'sendrecv'], ['video', 'sendrecv'], ['video', 'sendrecv']]);
  await t.clock.advance(250);
  pc.onnegotiationneeded();
  await t.clock.advance(1000);
  assert.equal(t.sent('rtc-offer').length, 1, 'the fallback fires once and the event finds an offer pending');
});

test('ICE recovery: only the offerer restarts, at 2.5 s and then every 10 s, at most three times', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
  await settle();
  s.receive({ type: 'rtc-offer', from: 'p2', description: { type: 'offer', sdp: 'o' } });
  await settle();
  const [offerer, answerer] = t.pcs;
  // Every offer is answered, so each recovery starts from a stable state.
  const answered = async () => {
    await settle();
    s.receive({ type: 'rtc-answer', from: 'p1', description: { type: 'answer', sdp: 'a' } });
    await settle();
  };
  await t.clock.advance(250);
  await answered();
  answerer.setState('failed');
  offerer.setState('disconnected');
  await t.clock.advance(2000);
  offerer.setState('connected'); // came back by itself
  await t.clock.advance(1000);
  assert.equal(offerer.restarts, 0);
  offerer.setState('failed');
  await t.clock.advance(2500);
  assert.equal(offerer.restarts, 1);
  await answered();
  await t.clock.advance(10000);
  assert.equal(offerer.restarts, 2);
  await answered();
  await t.clock.advance(10000);
  assert.equal(offerer.restarts, 3);
  await answered();
  await t.clock.advance(60000);
  assert.equal(offerer.restarts, 3);
  assert.equal(answerer.restarts, 0);
  t.session.retryConnection();
  await settle();
  assert.equal(offerer.restarts, 4, 'the manual retry resets the count');
  assert.deepEqual(t.sent('rtc-offer').map((f) => f.description.sdp), ['offer 1', 'offer 2', 'offer 3', 'offer 4', 'offer 5']);
});

test('mute keeps the track in slot 1; deafen mutes remote voices; undeafen keeps the mute; no new offer', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
  await t.clock.advance(300);
  const peer = t.call.peers.get('p1');
  peer.pc.ontrack({ track: { kind: 'audio' }, transceiver: peer.pc.transceivers[0] });
  const offers = t.sent('rtc-offer').length;
  t.session.toggleMute();
  assert.equal(t.mic.enabled, false);
  assert.equal(peer.audioSender.track, t.mic);
  t.session.toggleDeafen();
  assert.equal(peer.audio.muted, true);
  t.session.toggleDeafen();
  assert.equal(peer.audio.muted, false);
  assert.equal(t.mic.enabled, false, 'still muted');
  assert.deepEqual(t.session.getStatus().muted, true);
  assert.deepEqual(t.sent('voice-state').map((f) => f.value), [true, true, true]);
  assert.equal(t.sent('rtc-offer').length, offers);
});

test('4001 and session-replaced end the call alike; access-revoked leaves', async () => {
  for (const end of [(s) => s.receive({ type: 'session-replaced' }), (s) => { s.readyState = 3; s.onclose({ code: 4001 }); }]) {
    const t = await joined();
    end(t.socket());
    await settle();
    assert.equal(t.call.room, null);
    assert.deepEqual(t.toasts, ['Voice moved to another tab or device.']);
    await t.clock.advance(20000);
    assert.equal(t.tickets(), 1, 'no reconnect');
  }
  const t = await joined();
  t.socket().receive({ type: 'access-revoked' });
  assert.equal(t.call.room, null);
  assert.deepEqual(t.socket().closedWith, [1000, 'Leaving room']);
});

test('a refused ticket at join toasts the backend text and leaves nothing joined; a refused microphone joins listen-only', async () => {
  const t = engine({ ticketFailure: 'You cannot connect here' });
  await t.session.join(ROOM);
  assert.equal(t.call.room, null);
  assert.equal(t.call.busy, false);
  assert.deepEqual(t.toasts, ["Couldn't join voice: You cannot connect here"]);
  assert.equal(t.mic.stopped, true);

  const l = engine({ micFailure: true });
  await l.session.join(ROOM);
  assert.equal(l.call.room, ROOM);
  assert.deepEqual(l.toasts, ['Microphone unavailable. Joining as listen-only; check site permissions.']);
});

test('a join while another runs does nothing; a signed-out session ends the call without a request', async () => {
  const t = engine();
  const first = t.session.join(ROOM);
  await t.session.join({ id: 'room-2', name: 'Other' });
  await first;
  assert.equal(t.call.room, ROOM);
  assert.equal(t.tickets(), 1);
  t.socket().open();
  const before = t.requests.length;
  t.session.signedOut();
  await t.clock.advance(60000);
  assert.equal(t.call.room, null);
  assert.equal(t.requests.length, before);
});

test('direct-call rooms: video starts at the first open only; leave and a given-up reconnect tell the direct calls', async () => {
  const told = [];
  const direct = {
    onVoiceLeft: (id) => told.push(['left', id]),
    onVoiceDropped: (id) => told.push(['dropped', id]),
    onMediaState: () => told.push(['media']),
  };
  const t = engine({ direct });
  await t.session.joinDirect({ id: 'g1', name: 'Ann & Ben' }, 'video');
  assert.deepEqual(t.requests.find(([path]) => path === '/v1/live/ticket')[2], { kind: 'group', id: 'g1', mode: 'voice' });
  t.socket().open();
  assert.equal(t.cameraStarts, 1);
  t.socket().drop();
  await t.clock.advance(1000);
  t.socket().open();
  assert.equal(t.cameraStarts, 1, 'a reconnect keeps the camera as the user left it');
  await t.session.leave();
  assert.deepEqual(told.filter(([kind]) => kind !== 'media'), [['left', 'g1']]);

  told.length = 0;
  await t.session.joinDirect({ id: 'g2', name: 'Ann & Ben' });
  for (const delay of [0, 1000, 2000, 4000, 8000, 12000]) {
    await t.clock.advance(delay);
    t.socket().drop();
  }
  assert.equal(t.call.room, null);
  assert.deepEqual(told.filter(([kind]) => kind !== 'media'), [['dropped', 'g2']]);
  assert.equal(told.filter(([kind]) => kind === 'media').length, 5, 'every scheduled attempt reports the media state');
});

test('rules: elapsed time, encoded rooms path, stream-meta reading, category headings, statistics', () => {
  for (const [seconds, text] of [[0, '00:00'], [75, '01:15'], [3599, '59:59'], [3600, '1:00:00'], [3725, '1:02:05'], [-5, '00:00']]) {
    assert.equal(elapsedText(0, seconds * 1000), text);
  }
  assert.equal(roomsPath('a/b?c'), '/v1/spaces/a%2Fb%3Fc/voice-rooms');
  assert.deepEqual(readStreamMeta({ active: 1, label: 7, startedAt: 0 }), { active: true, label: null, startedAt: null });
  for (const [name, shown] of [[' Voice ', false], ['VOICE CHANNELS', false], ['Gaming', true]]) assert.equal(categoryHeadingShown(name), shown);
  const stats = [
    { id: 't', type: 'transport', selectedCandidatePairId: 'cp' },
    { id: 'cp', type: 'candidate-pair', localCandidateId: 'l', remoteCandidateId: 'r', currentRoundTripTime: 0.0124 },
    { id: 'l', type: 'local-candidate', candidateType: 'host' },
    { id: 'r', type: 'remote-candidate', candidateType: 'relay' },
    { id: 'a', type: 'inbound-rtp', kind: 'audio', packetsLost: -2, packetsReceived: 50 },
    { id: 'v', type: 'inbound-rtp', kind: 'video', packetsLost: 3, packetsReceived: 10, frameWidth: 640, frameHeight: 360 },
  ];
  assert.deepEqual(readPeerStats(stats), { route: 'Relayed', roundTripMs: 12, packetsLost: 3, packetsReceived: 60, video: [{ width: 640, height: 360, fps: null }] });
  assert.equal(readPeerStats([]).route, 'Not established');
});

test('a retry while the socket connects opens no second socket; a 4001 on a socket that is no longer current does nothing', async () => {
  // The socket opens before the retry's timer fires, or is still connecting then.
  for (const openAt of [500, null]) {
    const t = engine();
    await t.session.join(ROOM);
    t.session.retryConnection();
    if (openAt !== null) {
      await t.clock.advance(openAt);
      t.socket().open();
    }
    await t.clock.advance(5000);
    assert.equal(t.sockets.length, 1, `open at ${openAt}`);
    assert.equal(t.tickets(), 1, `open at ${openAt}`);
  }

  const t = await joined();
  const old = t.socket();
  old.readyState = 2; // closing; its close event is still to come
  t.session.retryConnection();
  await t.clock.advance(1000);
  assert.equal(t.sockets.length, 2);
  t.socket().open();
  old.onclose({ code: 4001 });
  await settle();
  assert.equal(t.call.room, ROOM);
  assert.equal(t.call.connected, true);
  assert.deepEqual(t.toasts, []);
  assert.equal(t.socket().closedWith, null);
});

test('an attempt of an ended session leaves the newer session\'s connect under way', async () => {
  const t = engine({ holdTickets: true });
  const joining = t.session.join(ROOM);
  await settle();
  t.release('ticket');
  await joining;
  t.socket().open();
  t.socket().drop();
  await t.clock.advance(1000); // the reconnect asks its ticket
  await t.session.leave();
  const rejoining = t.session.join(ROOM);
  await settle(); // the new session asks its ticket
  t.release('ticket'); // the ended session's answer comes first
  await settle();
  t.session.retryConnection();
  await t.clock.advance(1000);
  assert.equal(t.tickets(), 3, 'the retry finds the new session connecting');
  t.release('ticket');
  await rejoining;
  assert.equal(t.sockets.length, 2);
});

test('a microphone granted after the user left is stopped and never watched', async () => {
  const watched = [];
  const activity = { watch: (key) => watched.push(key), clear() {}, suppress() {}, forget() {} };
  const t = engine({ holdMicrophone: true, activity });
  const joining = t.session.join(ROOM);
  await t.session.leave();
  t.release('microphone');
  await joining;
  assert.equal(t.mic.stopped, true);
  assert.equal(t.call.microphone, null);
  assert.deepEqual(watched, []);
  assert.equal(t.tickets(), 0);
});

test('a roster answer older than the one shown is dropped', async () => {
  const t = engine();
  const answers = [];
  t.roster = () => new Promise((resolve) => { answers.push(resolve); });
  const browsing = t.session.onSpace({ id: 's1' });
  const newer = t.session.refreshRosters();
  answers[1]({ rooms: [{ id: 'newer' }] });
  await newer;
  answers[0]({ rooms: [{ id: 'older' }] });
  await browsing;
  assert.deepEqual(t.call.rooms.map((r) => r.id), ['newer']);
});

test('a stalled negotiation is offered again after 10 s and counts as a failed attempt; its timer ends with the pair', async () => {
  const answer = (t) => t.socket().receive({ type: 'rtc-answer', from: 'p1', description: { type: 'answer', sdp: 'a' } });
  // An unanswered offer goes out again unchanged, so a late answer to it
  // still fits; an answered one that never connects restarts with a new offer.
  for (const [name, afterOffer, offers] of [
    ['unanswered offer', () => {}, ['offer 1', 'offer 1', 'offer 1', 'offer 1']],
    ['answered, connection still new', answer, ['offer 1', 'offer 2', 'offer 2', 'offer 2']],
    ['answered and connected', (t) => { answer(t); t.pcs[0].setState('connected'); }, ['offer 1']],
  ]) {
    const t = await joined();
    t.socket().receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
    await settle();
    await t.clock.advance(250);
    assert.equal(t.sent('rtc-offer').length, 1, name);
    afterOffer(t);
    await settle();
    await t.clock.advance(9999);
    assert.equal(t.sent('rtc-offer').length, 1, name);
    await t.clock.advance(1);
    if (offers.length > 1) {
      assert.equal(t.sent('rtc-offer').length, 2, `${name}: the offer is made again`);
      assert.equal(t.pcs[0].signalingState, 'have-local-offer');
      assert.equal(t.call.peers.get('p1').recoveryAttempts, 1);
    }
    await t.clock.advance(60000);
    assert.deepEqual(t.sent('rtc-offer').map((f) => f.description.sdp), offers, `${name}: at most three attempts`);
    assert.equal(t.pcs.length, 1);
  }

  const t = await joined();
  const before = t.clock.pending();
  t.socket().receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
  await settle();
  await t.clock.advance(250);
  t.socket().receive({ type: 'participant-left', peerId: 'p1' });
  assert.equal(t.clock.pending(), before, 'nothing of the pair stays behind');
});

test('an answer that comes in just before the stall watch fires gives the connection another 10 s', async () => {
  const t = await joined();
  t.socket().receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
  await settle();
  await t.clock.advance(250);
  await t.clock.advance(9000);
  t.socket().receive({ type: 'rtc-answer', from: 'p1', description: { type: 'answer', sdp: 'a' } });
  await settle();
  await t.clock.advance(9999);
  assert.deepEqual(t.sent('rtc-offer').map((f) => f.description.sdp), ['offer 1']);
  await t.clock.advance(1);
  assert.deepEqual(t.sent('rtc-offer').map((f) => f.description.sdp), ['offer 1', 'offer 2'], 'still new 10 s after the answer: restarted');
});

test('a late answer to an offer sent again sets the pair up; the second answer is ignored', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
  await settle();
  await t.clock.advance(10250);
  const pc = t.pcs[0];
  assert.equal(t.sent('rtc-offer').length, 2);
  s.receive({ type: 'rtc-answer', from: 'p1', description: { type: 'answer', sdp: 'first' } });
  s.receive({ type: 'rtc-answer', from: 'p1', description: { type: 'answer', sdp: 'second' } });
  await settle();
  assert.equal(pc.signalingState, 'stable');
  assert.equal(pc.remoteDescription.sdp, 'first');
  assert.equal(pc.restarts, 0);
});

test('an offer whose answer fails is taken back, so the next offer of that pair is answered', async () => {
  const t = await joined();
  const s = t.socket();
  s.receive({ type: 'rtc-offer', from: 'p2', description: { type: 'offer', sdp: 'o1' } });
  const pc = t.pcs[0];
  pc.createAnswer = async () => { throw new Error('no answer'); };
  await settle();
  assert.equal(pc.signalingState, 'stable');
  delete pc.createAnswer;
  s.receive({ type: 'rtc-offer', from: 'p2', description: { type: 'offer', sdp: 'o2' } });
  await settle();
  assert.deepEqual(t.sent('rtc-answer').map((f) => f.to), ['p2']);
});

test('a late answer to an offer sent again gives the connection its full time: no restart while it connects', async () => {
  const t = await joined();
  const s = t.socket();
  const start = t.clock.now();
  const at = (ms) => t.clock.advance(start + ms - t.clock.now());
  s.receive({ type: 'participants', selfId: 'me-peer', participants: [{ peerId: 'p1' }] });
  await settle();
  await at(10250);
  assert.deepEqual(t.sent('rtc-offer').map((f) => f.description.sdp), ['offer 1', 'offer 1'], 'the unanswered offer went out again');
  await at(12000);
  s.receive({ type: 'rtc-answer', from: 'p1', description: { type: 'answer', sdp: 'late' } });
  await settle();
  const pc = t.pcs[0];
  const peer = t.call.peers.get('p1');
  pc.setState('connecting');
  await at(25000);
  assert.equal(pc.restarts, 0, 'still connecting on a fresh answer: not restarted');
  assert.equal(peer.recoveryAttempts, 1, 'only the offer sent again counted');
  pc.setState('connected');
  await at(90000);
  assert.deepEqual(t.sent('rtc-offer').map((f) => f.description.sdp), ['offer 1', 'offer 1']);
  assert.equal(pc.restarts, 0);
  assert.equal(peer.recoveryAttempts, 0);
});
