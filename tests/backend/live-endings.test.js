// Live sockets end when their reason ends: revoking a session closes that
// session's chat, notify and voice sockets at once (and only those), a socket
// that stops answering pings is cut, and a session that ran out is closed at
// the next heartbeat. A voice seat taken away so leaves its room.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, seed } from './helpers.js';
import { follow } from './live-client.js';

// A safety net against a frame that never comes; no test measures time.
const LIMIT = { timeout: 20_000 };
const PASSWORD = 'correct horse battery';
// Each case hashes several passwords, which a machine busy with other work
// has been seen to stretch past a minute and a half.
const TABLE_LIMIT = { timeout: 300_000 };

let backend;
let bob;
before(async () => {
  backend = await startBackend();
  [bob] = (await seed(backend, { users: [{ handle: 'bob', displayName: 'Bob' }] })).users;
});
after(() => backend.stop());

const post = (p, json, token) => backend.request(p, { method: 'POST', json, token });
const control = (name, json) => post(`/__test/${name}`, json);
const heartbeat = async () => assert.equal((await control('heartbeat', {})).status, 200);

async function proof(token) {
  const answer = await post('/v1/security/reauth/password', { password: PASSWORD }, token);
  assert.equal(answer.status, 200, JSON.stringify(answer.data));
  return answer.data.reauthToken;
}

// A fresh account signed in twice, with a conversation shared with Bob.
async function twoDeviceAccount() {
  const account = await backend.client.signUp();
  const other = await post('/v1/auth/password/login', { email: account.email, password: PASSWORD });
  const { sessions } = (await backend.request('/v1/security/overview', { token: account.token })).data;
  const { groups: [group] } = await seed(backend, { groups: [{ name: 'Pair', owner: account.handle, members: ['bob'] }] });
  return {
    account,
    group,
    sessions: {
      acting: { id: account.profile.id, token: account.token },
      other: { id: account.profile.id, token: other.data.token, sessionId: sessions.find((s) => !s.current).id },
    },
  };
}

// Each way a session ends: which of the account's two sessions it ends, and the request.
const REVOCATIONS = [
  ['signing out another device', ['other'], async ({ sessions }) => backend.request(`/v1/security/sessions/${sessions.other.sessionId}`, {
    method: 'DELETE', token: sessions.acting.token, json: { reauthToken: await proof(sessions.acting.token) },
  })],
  ['signing out all other devices', ['other'], async ({ sessions }) =>
    post('/v1/security/sessions/revoke-others', { reauthToken: await proof(sessions.acting.token) }, sessions.acting.token)],
  ['a password change', ['other'], async ({ sessions }) =>
    post('/v1/security/password/change', { newPassword: 'a different long password', reauthToken: await proof(sessions.acting.token) }, sessions.acting.token)],
  ['signing out', ['acting'], ({ sessions }) => post('/v1/auth/logout', {}, sessions.acting.token)],
  ['a password recovery', ['acting', 'other'], ({ account }) =>
    post('/v1/auth/password/recover', { email: account.email, recoveryCode: account.recoveryCode, newPassword: 'a recovered long password' })],
];

test('revoking a session closes its chat, notify and voice sockets before the answer, and no others', TABLE_LIMIT, async () => {
  for (const [label, ended, revoke] of REVOCATIONS) {
    const world = await twoDeviceAccount();
    const chatRoom = { kind: 'group', id: world.group.id };
    const voiceRoom = { ...chatRoom, mode: 'voice' };
    const bobsSeat = await follow(backend, bob, voiceRoom);
    await bobsSeat.next();
    const bobsChat = await follow(backend, bob, chatRoom);
    const sockets = {};
    for (const [name, who] of Object.entries(world.sessions)) {
      sockets[name] = [
        await follow(backend, who, chatRoom),
        await follow(backend, who, { kind: 'notify', id: who.id, mode: 'notify' }),
      ];
    }
    // The account has one voice seat, held by a session that is about to end.
    const seat = await follow(backend, world.sessions[ended[0]], voiceRoom);
    const { selfId } = await seat.next();
    assert.equal((await bobsSeat.next()).type, 'participant-joined', label);
    sockets[ended[0]].push(seat);

    const answer = await revoke(world);
    assert.equal(answer.status, 200, `${label}: ${JSON.stringify(answer.data)}`);
    for (const [name, list] of Object.entries(sockets)) {
      for (const socket of list) {
        const stillOpen = await socket.answersPing();
        assert.equal(stillOpen, !ended.includes(name), `${label}: a socket of the ${name} session`);
        if (!stillOpen) assert.equal((await socket.closed).code, 4401, label);
      }
    }
    assert.deepEqual(await bobsSeat.next(), { type: 'participant-left', peerId: selfId }, label);
    assert.equal(await bobsChat.answersPing(), true, `${label}: another user's socket stays`);
    await Promise.all([bobsSeat, bobsChat, ...Object.values(sockets).flat()].map((s) => s.close()));
  }
});

test('a socket that stops answering pings is cut at the next heartbeat and its seat leaves; one that answers stays', LIMIT, async () => {
  const { users: [carol], groups: [group] } = await seed(backend, {
    users: [{ handle: 'carol' }],
    groups: [{ name: 'Night Call', owner: 'carol', members: ['bob'] }],
  });
  const room = { kind: 'group', id: group.id, mode: 'voice' };
  const bobsSeat = await follow(backend, bob, room);
  await bobsSeat.next();
  const silent = await follow(backend, carol, room, { autoPong: false });
  const { selfId } = await silent.next();
  await bobsSeat.next();

  // Bob's client answers the beat's ping on its own. Its pong travels on his
  // socket, the next beat's request on another connection, so the test waits
  // until the hub has read the pong: the hub answers Bob's own ping only after
  // every frame he sent before it.
  const bobPinged = new Promise((resolve) => { bobsSeat.ws.once('ping', resolve); });
  await heartbeat();
  await bobPinged;
  assert.equal(await bobsSeat.answersPing(), true);
  await heartbeat();
  assert.deepEqual(await bobsSeat.next(), { type: 'participant-left', peerId: selfId });
  assert.equal((await silent.closed).code, 1006, 'cut without a closing handshake');
  assert.equal(await bobsSeat.answersPing(), true);
  await bobsSeat.close();
});

test('a socket whose session ran out is closed at the next heartbeat', LIMIT, async (t) => {
  const { users: [dave], groups: [group] } = await seed(backend, {
    users: [{ handle: 'dave' }],
    groups: [{ name: 'Old Friends', owner: 'dave', members: ['bob'] }],
  });
  const socket = await follow(backend, dave, { kind: 'group', id: group.id });
  t.after(() => control('clock', { offsetSeconds: 0 }));
  // Past the longest a session lives, however it was used.
  await control('clock', { offsetSeconds: 181 * 24 * 3600 });
  await heartbeat();
  assert.equal((await socket.closed).code, 4401);
});
