// "Call connection": per participant whether the route is direct or relayed,
// its state, round trip, loss and received video, read from the connection
// statistics; the dialog fills its box only when asked.
import { el, userText } from '../free-src/dom.js';
import { readPeerStats, relayLine, networkLine, peerLine, adaptiveLine } from './rules.js';

const DIALOG = `<div id="callNetworkDetails" class="velmo-call-network"></div>
<p class="warn-small">Connection details show whether each participant uses a direct or relayed connection. Measurements do not include IP addresses.</p>
<div class="live-form-actions"><button id="callNetworkRefresh" class="button" type="button">Refresh</button><button id="callNetworkRetry" class="button primary" type="button">Retry connection</button></div>`;

async function statsEntries(pc) {
  const report = await pc.getStats();
  const entries = [];
  report.forEach((entry) => entries.push(entry));
  return entries;
}

export function createDiagnostics({ core, session, online }) {
  const { call } = session;

  async function diagnostics() {
    const peers = await Promise.all([...call.peers.values()].map(async (peer) => {
      const base = { name: peer.name, connection: peer.pc.connectionState, ice: peer.pc.iceConnectionState, restarts: peer.restarts };
      try {
        return { ...base, ...readPeerStats(await statsEntries(peer.pc)) };
      } catch {
        return { ...base, ...readPeerStats([]) };
      }
    }));
    let adaptive = [];
    try { adaptive = session.adaptive ? session.adaptive.getStatus() : []; } catch { adaptive = []; }
    return {
      online: online(),
      signaling: session.signaling(),
      relayConfigured: call.relayConfigured,
      relayStatus: call.relayStatus,
      reconnectAttempts: call.attempts,
      peers,
      adaptive,
      quality: call.quality,
    };
  }

  async function fill() {
    const box = document.getElementById('callNetworkDetails');
    if (!box) return;
    const record = await diagnostics();
    if (!box.isConnected) return;
    const line = (text) => el('div', null, text);
    box.replaceChildren(line(relayLine(record)), line(networkLine(record)));
    for (const row of record.peers) box.append(userText('strong', null, row.name), line(peerLine(row)));
    if (record.adaptive.length > 0) {
      box.append(el('strong', null, `Outgoing screen quality · ${record.quality}`));
      for (const entry of record.adaptive) box.append(line(adaptiveLine(entry)));
    }
    if (record.peers.length === 0) box.append(line('Waiting for the other participant.'));
  }

  async function showDiagnostics() {
    core()?.showModal?.('Call connection', DIALOG);
    document.getElementById('callNetworkRefresh')?.addEventListener('click', fill);
    document.getElementById('callNetworkRetry')?.addEventListener('click', () => {
      session.retryConnection();
      fill();
    });
    await fill();
  }

  return { diagnostics, showDiagnostics };
}
