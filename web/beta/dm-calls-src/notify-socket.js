// The per-user notify socket that tells of every change to one's direct
// calls. It reconnects at fixed delays while the module runs; events of a
// socket it no longer holds are ignored, so a late close never reconnects.
//
// `env` supplies:
//   api()                    the core object (looked up at each use)
//   running()                not stopped and a user signed in
//   backendUrl(), openSocket(url), socketAddress(base, ticket), parseFrame(data)
//   setTimeout, clearTimeout
//   onOpen(), onFrame(frame)
//   warn(...)                console warning
import { RECONNECT_MS, TICKET_RETRY_MS } from './rules.js';

export function createNotifySocket(env) {
  let socket = null;
  let retry = null;
  // Raised by each stop, so that a ticket asked for before it is not used.
  let generation = 0;
  let asking = -1;

  function schedule(ms) {
    if (retry !== null) env.clearTimeout(retry);
    retry = env.setTimeout(() => {
      retry = null;
      connect();
    }, ms);
  }

  function watch(held) {
    const current = () => socket === held;
    held.onopen = () => {
      if (!current()) return;
      if (!env.running()) {
        held.close();
        return;
      }
      env.onOpen();
    };
    held.onmessage = (event) => {
      if (!current()) return;
      try {
        const frame = env.parseFrame(event.data);
        if (!frame) throw new Error('Unreadable frame');
        env.onFrame(frame);
      } catch (error) {
        env.warn('Velmo call event:', error);
      }
    };
    held.onerror = () => {
      if (current()) env.warn('Velmo call notification connection interrupted');
    };
    held.onclose = () => {
      if (!current()) return;
      socket = null;
      if (env.running()) schedule(RECONNECT_MS);
    };
  }

  async function connect() {
    if (!env.running() || socket || asking === generation) return;
    const version = generation;
    asking = version;
    let ticket = null;
    try {
      const me = env.api().getState().me;
      const answer = await env.api().request('/v1/live/ticket', 'POST', { kind: 'notify', id: me.id, mode: 'notify' });
      ticket = typeof answer?.ticket === 'string' && answer.ticket !== '' ? answer.ticket : null;
      if (!ticket) throw new Error('The live ticket is missing');
    } catch {
      if (version !== generation) return;
      asking = -1;
      if (env.running()) schedule(TICKET_RETRY_MS);
      return;
    }
    if (version !== generation) return;
    asking = -1;
    if (!env.running() || socket) return;
    socket = env.openSocket(env.socketAddress(env.backendUrl(), ticket));
    watch(socket);
  }

  // Released before it is closed, so that its close is not taken for a drop.
  function stop() {
    generation += 1;
    asking = -1;
    if (retry !== null) env.clearTimeout(retry);
    retry = null;
    const held = socket;
    socket = null;
    if (held) {
      try { held.close(); } catch { /* already gone */ }
    }
  }

  return { connect, stop, held: () => socket };
}
