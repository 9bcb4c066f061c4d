// A clock that moves only when told and WebSockets that the test opens, feeds
// and closes: the stand-ins the socket controllers run on under node:test.

export const settle = () => new Promise((resolve) => setImmediate(resolve));

// Timers on a clock that moves only when told; intervals repeat.
export function fakeClock(start = 1_000_000) {
  let now = start;
  let nextId = 1;
  const timers = new Map();
  const add = (fn, ms, every) => {
    const id = nextId++;
    timers.set(id, { fn, at: now + ms, every });
    return id;
  };
  return {
    now: () => now,
    setTimeout: (fn, ms) => add(fn, ms, null),
    setInterval: (fn, ms) => add(fn, ms, ms),
    clearTimeout: (id) => timers.delete(id),
    clearInterval: (id) => timers.delete(id),
    // Timers still waiting: what an owner forgot to clear shows here.
    pending: () => timers.size,
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, timer] = due;
        now = timer.at;
        if (timer.every) timer.at += timer.every;
        else timers.delete(id);
        timer.fn();
        await settle();
      }
      now = end;
      await settle();
    },
  };
}

export const OPEN = 1;
export const CLOSED = 3;

// A WebSocket that the test opens, feeds and closes. Like a browser, a close
// asked for by the client is reported to `onclose` afterwards.
export class FakeSocket {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    this.closedWith = null;
  }
  send(text) {
    this.sent.push(JSON.parse(text));
  }
  close(code, reason) {
    if (this.readyState === CLOSED) return;
    this.closedWith = [code, reason];
    this.readyState = CLOSED;
    queueMicrotask(() => this.onclose?.({ code }));
  }
  open() {
    this.readyState = OPEN;
    this.onopen?.();
  }
  receive(frame) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  drop() {
    this.readyState = CLOSED;
    this.onclose?.({ code: 1006 });
  }
}
