// Summaries of repeated timings for the benchmarks' printed figures.
import os from 'node:os';

// The value at fraction q of the sorted values (nearest rank).
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

export const ms = (value) => `${value.toFixed(1)} ms`;

export const timingSummary = (values) =>
  `median ${ms(quantile(values, 0.5))}, p95 ${ms(quantile(values, 0.95))}, min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))} (${values.length} runs)`;

// Every figure depends on the machine's other work, so it is printed beside them.
export const load = () => `load average ${os.loadavg().map((v) => v.toFixed(2)).join(', ')} on ${os.cpus().length} cores`;

// The 1-minute load average alone, to stand beside one figure.
export const load1 = () => os.loadavg()[0].toFixed(2);

// CPU seconds the browser's processes have used so far, from a browser CDP
// session: all of them, the renderers and the GPU process.
export async function browserCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const sum = (list) => list.reduce((total, p) => total + p.cpuTime, 0);
  const ofType = (type) => sum(processInfo.filter((p) => type.test(p.type)));
  return { all: sum(processInfo), renderer: ofType(/renderer/i), gpu: ofType(/gpu/i) };
}
