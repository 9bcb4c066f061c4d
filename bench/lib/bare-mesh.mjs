// The floor bench/voice-mesh measures Velmo against: a bare WebRTC mesh with
// no client scripts. Each person's page (a context of its own, the same fake
// microphone) makes one peer connection per other person carrying one audio
// track, plays remote audio in a plain audio element, and is signalled
// directly: the page hands each message to the bench through an exposed
// function, and the bench delivers it into the other page.
import { installProbe } from './mesh-probe.mjs';

const PATH = '/bench-bare-mesh';
const BLANK = '<!doctype html><meta charset="utf-8"><title>bare mesh</title><body></body>';

// In the page: the mesh itself. The lower-numbered page of each pair offers.
function bareMeshPage() {
  const connections = new Map();
  let microphone = null;

  function connection(other) {
    if (connections.has(other)) return connections.get(other);
    const pc = new RTCPeerConnection();
    const entry = { pc, pending: [] };
    connections.set(other, entry);
    pc.onicecandidate = (event) => {
      if (event.candidate) window.meshSignal(other, { candidate: event.candidate.toJSON() });
    };
    pc.ontrack = (event) => {
      const audio = document.createElement('audio');
      audio.autoplay = true;
      audio.srcObject = new MediaStream([event.track]);
      document.body.append(audio);
    };
    return entry;
  }

  async function addPending(entry) {
    for (const candidate of entry.pending.splice(0)) await entry.pc.addIceCandidate(candidate).catch(() => {});
  }

  window.bareMesh = {
    async start(self, count) {
      microphone = await navigator.mediaDevices.getUserMedia({ audio: true });
      for (let other = self + 1; other < count; other += 1) {
        const { pc } = connection(other);
        pc.addTrack(microphone.getAudioTracks()[0], microphone);
        await pc.setLocalDescription(await pc.createOffer());
        window.meshSignal(other, { description: pc.localDescription.toJSON() });
      }
    },
    async receive(from, { description, candidate }) {
      const entry = connection(from);
      if (candidate) {
        if (entry.pc.remoteDescription) await entry.pc.addIceCandidate(candidate).catch(() => {});
        else entry.pending.push(candidate);
        return;
      }
      await entry.pc.setRemoteDescription(description);
      if (description.type === 'offer') {
        while (!microphone) await new Promise((resolve) => { setTimeout(resolve, 10); });
        entry.pc.addTrack(microphone.getAudioTracks()[0], microphone);
        await entry.pc.setLocalDescription(await entry.pc.createAnswer());
        window.meshSignal(from, { description: entry.pc.localDescription.toJSON() });
      }
      await addPending(entry);
    },
  };
}

// Opens `count` bare pages on the website's origin (a blank document served by
// the bench, so the page is a secure context) and wires their signalling.
export async function openBarePages(browser, origin, count) {
  const pages = [];
  for (let i = 0; i < count; i += 1) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route(`${origin}${PATH}`, (route) => route.fulfill({ contentType: 'text/html', body: BLANK }));
    await page.addInitScript(installProbe);
    await page.exposeFunction('meshSignal', (to, message) => {
      pages[to].evaluate(([from, data]) => window.bareMesh.receive(from, data), [i, message]).catch(() => {});
    });
    await page.goto(`${origin}${PATH}`);
    await page.evaluate(`(${bareMeshPage})()`);
    pages.push(page);
  }
  return pages;
}

// Starts every page's half of the mesh at once.
export const startBareMesh = (pages) =>
  Promise.all(pages.map((page, i) => page.evaluate(([self, count]) => window.bareMesh.start(self, count), [i, pages.length])));
