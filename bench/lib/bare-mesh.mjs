// The floor bench/voice-mesh measures Velmo against: a bare WebRTC mesh with
// no client scripts. Each person's page (a context of its own, the same fake
// microphone) makes one peer connection per other person carrying one audio
// track, plays remote audio in a plain audio element, and is signalled
// directly: the page hands each message to the bench through an exposed
// function, and the bench delivers it into the other page.
//
// With `withCallWork` the floor also does the browser work that Velmo's call
// must ask for, without any of Velmo's own code: every connection carries
// four send-and-receive slots (two audio, two video; the microphone in the
// first) and every voice, own and remote, feeds an analyser of one shared
// audio context read every 110 ms. What Velmo costs beyond that floor is its
// own.
import { installProbe } from './mesh-probe.mjs';

const PATH = '/bench-bare-mesh';
const BLANK = '<!doctype html><meta charset="utf-8"><title>bare mesh</title><body></body>';

// In the page: the mesh itself. The lower-numbered page of each pair offers.
function bareMeshPage(withCallWork) {
  const connections = new Map();
  let microphone = null;
  const analysers = [];
  let context = null;

  function analyse(track) {
    if (!withCallWork) return;
    context ??= new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = 512;
    context.createMediaStreamSource(new MediaStream([track])).connect(analyser);
    analysers.push(analyser);
    if (analysers.length === 1) {
      const samples = new Uint8Array(512);
      setInterval(() => { for (const a of analysers) a.getByteTimeDomainData(samples); }, 110);
    }
  }

  // The microphone goes out in the first slot; with the call's work the
  // other three slots are added empty, in the call's order.
  function send(pc) {
    const track = microphone.getAudioTracks()[0];
    if (!withCallWork) {
      pc.addTrack(track, microphone);
      return;
    }
    const slots = pc.getTransceivers();
    if (slots.length === 0) {
      for (const kind of ['audio', 'audio', 'video', 'video']) pc.addTransceiver(kind, { direction: 'sendrecv' });
    }
    for (const slot of pc.getTransceivers()) slot.direction = 'sendrecv';
    pc.getTransceivers()[0].sender.replaceTrack(track);
  }

  function connection(other) {
    if (connections.has(other)) return connections.get(other);
    const pc = new RTCPeerConnection();
    const entry = { pc, pending: [] };
    connections.set(other, entry);
    pc.onicecandidate = (event) => {
      if (event.candidate) window.meshSignal(other, { candidate: event.candidate.toJSON() });
    };
    pc.ontrack = (event) => {
      if (event.track.kind !== 'audio') return;
      if (event.transceiver !== pc.getTransceivers()[0]) return;
      analyse(event.track);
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
      analyse(microphone.getAudioTracks()[0]);
      for (let other = self + 1; other < count; other += 1) {
        const { pc } = connection(other);
        send(pc);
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
        send(entry.pc);
        await entry.pc.setLocalDescription(await entry.pc.createAnswer());
        window.meshSignal(from, { description: entry.pc.localDescription.toJSON() });
      }
      await addPending(entry);
    },
  };
}

// Opens `count` bare pages on the website's origin (a blank document served by
// the bench, so the page is a secure context) and wires their signalling.
export async function openBarePages(browser, origin, count, withCallWork = false) {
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
    await page.evaluate(`(${bareMeshPage})(${withCallWork})`);
    pages.push(page);
  }
  return pages;
}

// Starts every page's half of the mesh at once.
export const startBareMesh = (pages) =>
  Promise.all(pages.map((page, i) => page.evaluate(([self, count]) => window.bareMesh.start(self, count), [i, pages.length])));
