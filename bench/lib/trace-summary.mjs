// Chromium's own account of where a call's time goes: records a trace of the
// whole browser (rendering, media, WebRTC and audio categories) for a few
// seconds and prints, for the renderer of one page and for the GPU process,
// the events that took the most time, with their counts.
import { writeFileSync } from 'node:fs';

const CATEGORIES = [
  'devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'viz', 'gpu', 'benchmark',
  'webrtc', 'media', 'audio', 'v8', 'toplevel',
];
const TOP = 12;

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// The process ids and thread names of the trace's metadata.
function names(events) {
  const processes = new Map();
  const threads = new Map();
  for (const e of events) {
    if (e.ph !== 'M') continue;
    if (e.name === 'process_name') processes.set(e.pid, e.args.name);
    if (e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  return { processes, threads };
}

// Complete events per thread of one process, by name: total ms and count.
// Nested events are counted inside their parents too.
function byThread(events, pid, threads) {
  const out = new Map();
  for (const e of events) {
    if (e.pid !== pid || e.ph !== 'X' || typeof e.dur !== 'number') continue;
    const thread = threads.get(`${pid}:${e.tid}`) || String(e.tid);
    if (!out.has(thread)) out.set(thread, new Map());
    const row = out.get(thread).get(e.name) || { ms: 0, count: 0 };
    row.ms += e.dur / 1000;
    row.count += 1;
    out.get(thread).set(e.name, row);
  }
  return out;
}

function printProcess(label, threadsOf, seconds, wanted) {
  for (const [thread, rows] of threadsOf) {
    if (!wanted.test(thread)) continue;
    const top = [...rows].sort((a, b) => b[1].ms - a[1].ms).slice(0, TOP);
    console.log(`        ${label} ${thread}:`);
    for (const [name, { ms, count }] of top) {
      console.log(`          ${(ms / seconds).toFixed(1).padStart(7)} ms/s  ${String(Math.round(count / seconds)).padStart(5)}/s  ${name}`);
    }
  }
}

// A join's trace keeps to the main threads' tasks: with every category it
// outgrows what one string can hold.
export const JOIN_CATEGORIES = ['devtools.timeline', 'toplevel', 'v8'];

export const startTrace = (browser, page, categories = CATEGORIES) => browser.startTracing(page, { categories });

// Traces `seconds` of the browser and prints the summary for `page`'s
// renderer (the process of its frame, else the first renderer) and the GPU
// process; the raw trace goes to `file`.
export async function traceWindow(browser, page, seconds, file) {
  await startTrace(browser, page);
  await pause(seconds * 1000);
  await finishTrace(browser, seconds, file);
}

// Ends the trace that `startTrace` began `seconds` ago and prints it.
export async function finishTrace(browser, seconds, file) {
  const buffer = await browser.stopTracing();
  writeFileSync(file, buffer);
  const { traceEvents } = JSON.parse(buffer.toString());
  const { processes, threads } = names(traceEvents);
  // The traced page's renderer marks its main thread's frames with its id.
  const frameOwner = traceEvents.find((e) => e.name === 'TracingStartedInBrowser')?.args?.data?.frames?.[0]?.processId;
  const renderer = frameOwner ?? [...processes].find(([, n]) => n === 'Renderer')?.[0];
  const gpu = [...processes].find(([, n]) => n === 'GPU Process')?.[0];
  console.log(`      trace (${seconds} s, ${file}):`);
  if (renderer !== undefined) printProcess('renderer', byThread(traceEvents, renderer, threads), seconds, /CrRendererMain|Compositor$/);
  if (gpu !== undefined) printProcess('GPU process', byThread(traceEvents, gpu, threads), seconds, /CrGpuMain|VizCompositor/);
}
