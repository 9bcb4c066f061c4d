// What bench/voice-mesh watches inside every page, Velmo's and the bare
// mesh's alike, so both are timed by the same code: each peer connection's
// steps (made, offer, answer, ICE connected, first audio packet), the live
// tickets and the voice socket's `participants` frame, and the main thread's
// long tasks.
// Times are wall-clock milliseconds, comparable across the pages of one
// machine.

// Runs in the page before its own scripts (an init script).
export function installProbe() {
  const now = () => performance.timeOrigin + performance.now();
  const probe = { peers: [], tickets: [], rosterAt: null, longTasks: [] };
  window.meshProbe = probe;

  const Native = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      const steps = { pc: this, madeAt: now() };
      probe.peers.push(steps);
      this.addEventListener('connectionstatechange', () => {
        if (this.connectionState === 'connected') steps.connectedAt ??= now();
      });
    }

    async setLocalDescription(...args) {
      await super.setLocalDescription(...args);
      const steps = probe.peers.find((s) => s.pc === this);
      steps[this.localDescription?.type === 'offer' ? 'offerSentAt' : 'answerSentAt'] ??= now();
    }

    async setRemoteDescription(description) {
      const steps = probe.peers.find((s) => s.pc === this);
      steps[description?.type === 'offer' ? 'offerInAt' : 'answerInAt'] ??= now();
      return super.setRemoteDescription(description);
    }
  };

  const fetchNative = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const answer = await fetchNative(input, init);
    if (String(input?.url ?? input).includes('/v1/live/ticket')) probe.tickets.push(now());
    return answer;
  };
  const SocketNative = window.WebSocket;
  window.WebSocket = class extends SocketNative {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (String(event.data).includes('"type":"participants"')) probe.rosterAt ??= now();
      });
    }
  };

  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) probe.longTasks.push({ at: performance.timeOrigin + task.startTime, ms: task.duration });
  }).observe({ type: 'longtask', buffered: true });
}

// In the page: per live connection, the audio packets received so far; the
// first time a connection shows any is kept as its first packet. With
// `withStates`, each count comes with the connection, ICE and signalling
// states, to say why a pair stays silent.
export async function probeHearing(withStates = false) {
  const out = [];
  for (const steps of window.meshProbe.peers) {
    const { pc } = steps;
    if (pc.connectionState === 'closed') continue;
    let packets = 0;
    (await pc.getStats()).forEach((entry) => {
      if (entry.type === 'inbound-rtp' && entry.kind === 'audio') packets += entry.packetsReceived ?? 0;
    });
    if (packets > 0) steps.firstPacketAt ??= performance.timeOrigin + performance.now();
    out.push(withStates ? `${packets}:${pc.connectionState}/${pc.iceConnectionState}/${pc.signalingState}` : packets);
  }
  return out;
}

// In the page: the steps of every live connection and the long tasks, as
// plain data.
export function probeRecord() {
  const { peers, tickets, rosterAt, longTasks } = window.meshProbe;
  return {
    tickets,
    rosterAt,
    longTasks,
    peers: peers.filter((s) => s.pc.connectionState !== 'closed').map(({ pc, ...steps }) => steps),
  };
}
