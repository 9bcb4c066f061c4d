// The voice section: device choices kept in this browser, the permission
// refresh, and the microphone and camera previews. One preview runs at a
// time; a generation counter makes every stream that arrives late stop.
import { el } from '../free-src/dom.js';
import { toast, failureText, readStored, writeStored } from './core.js';
import { block, button, header, row, selectRow } from './controls.js';
import { STORAGE } from './rules.js';

let generation = 0;
let running = null; // { stream, frame, audio }

const KINDS = [
  { choice: 'input', kind: 'audioinput', title: 'Microphone' },
  { choice: 'output', kind: 'audiooutput', title: 'Speaker' },
  { choice: 'camera', kind: 'videoinput', title: 'Camera' },
];

function storedDevices() {
  try {
    const value = JSON.parse(readStored(STORAGE.devices) || '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function storeDevice(choice, id) {
  writeStored(STORAGE.devices, JSON.stringify({ ...storedDevices(), [choice]: id }));
  toast('Device saved for your next call');
}

const stopTracks = (stream) => stream?.getTracks().forEach((track) => track.stop());

export function stopPreview() {
  generation += 1;
  if (running) {
    stopTracks(running.stream);
    if (running.frame) cancelAnimationFrame(running.frame);
    running.audio?.close().catch(() => {});
    running = null;
  }
  for (const box of document.querySelectorAll('.us-device-preview')) box.remove();
}

export function openDiagnostics() {
  window.VelmoVoice.showDiagnostics();
}

function exact(id) {
  return id ? { deviceId: { exact: id } } : true;
}

// Starts a preview after stopping the running one; `show(stream, box)` draws
// it unless the stream came too late (another preview, a close, another
// section), in which case it is stopped unseen.
async function startPreview(constraints, isCurrent, anchor, show) {
  stopPreview();
  const mine = generation;
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia(constraints);
  } catch (error) {
    if (mine === generation) toast(failureText(error));
    return;
  }
  if (mine !== generation || !isCurrent() || !anchor.isConnected) {
    stopTracks(stream);
    return;
  }
  running = { stream, frame: 0, audio: null };
  const box = el('div', 'us-device-preview');
  anchor.after(box);
  try {
    show(stream, box);
  } catch (error) {
    stopPreview();
    toast(failureText(error));
  }
}

function microphoneTest(stream, box) {
  const audio = new AudioContext();
  running.audio = audio;
  const analyser = audio.createAnalyser();
  analyser.fftSize = 256;
  audio.createMediaStreamSource(stream).connect(analyser);
  const meter = el('meter', 'us-meter');
  meter.min = 0;
  meter.max = 100;
  meter.setAttribute('aria-label', 'Microphone level');
  const bytes = new Uint8Array(analyser.fftSize);
  const mine = generation;
  const tick = () => {
    if (mine !== generation) return;
    analyser.getByteTimeDomainData(bytes);
    let sum = 0;
    for (const byte of bytes) sum += (byte - 128) ** 2;
    meter.value = Math.min(100, 3 * Math.sqrt(sum / bytes.length));
    running.frame = requestAnimationFrame(tick);
  };
  tick();
  box.append(meter, button('Stop test', stopPreview));
}

function cameraPreview(stream, box) {
  const video = el('video', 'us-preview-video');
  video.muted = true;
  video.autoplay = true;
  video.playsInline = true;
  video.srcObject = stream;
  box.append(video, button('Stop preview', stopPreview));
}

async function deviceBlock(ctx) {
  const devices = await navigator.mediaDevices.enumerateDevices();
  const stored = storedDevices();
  const routable = typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype;
  const rows = KINDS.map(({ choice, kind, title }) => {
    if (kind === 'audiooutput' && !routable) return row(title, "This browser uses the system's selected audio output.");
    const options = [{ value: '', label: 'System default' }];
    devices.filter((d) => d.kind === kind).forEach((d, index) => options.push({ value: d.deviceId, label: d.label || `${title} ${index + 1}` }));
    const select = selectRow(title, null, options, stored[choice] ?? '', { onChange: (id) => storeDevice(choice, id) });
    // Device labels come from the system.
    select.querySelectorAll('option').forEach((option) => option.classList.add('velmo-user-text'));
    return select;
  });
  const allow = button('Allow & refresh', async () => {
    try {
      stopTracks(await navigator.mediaDevices.getUserMedia({ audio: true, video: true }));
      if (ctx.isCurrent()) await ctx.show('voice');
    } catch (error) {
      toast(failureText(error));
    }
  });
  const devicesBlock = block('Devices', 'Device choices are stored in this browser and apply to your next call.', ...rows);
  const micRow = row('Microphone test', 'Speak to check your input level.');
  const camRow = row('Camera preview', "Preview this browser's selected camera.");
  micRow.append(button('Test microphone', () => startPreview({ audio: exact(storedDevices().input) }, ctx.isCurrent, devicesBlock, microphoneTest)));
  camRow.append(button('Preview camera', () => startPreview({ video: exact(storedDevices().camera) }, ctx.isCurrent, devicesBlock, cameraPreview)));
  devicesBlock.append(row('Device permissions', 'Allow microphone and camera access to show device names.', allow), micRow, camRow);
  return devicesBlock;
}

export async function renderVoice(pane, ctx) {
  pane.append(header('Voice & video', 'Choose your devices and check your connection.'));
  const media = navigator.mediaDevices;
  const devices = media?.enumerateDevices ? await deviceBlock(ctx) : block('Devices', 'Media capture unavailable in this browser.');
  if (!ctx.isCurrent()) return;
  pane.append(
    devices,
    block('Connection', null, row('Call diagnostics', 'Check connection type, round-trip time and received video quality.', button('Open diagnostics', openDiagnostics))),
  );
}
