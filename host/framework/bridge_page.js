// The page side of the host bridge, injected into the window's top frame before any
// page script runs, the same on both systems. VelmoBridge.invoke(name, args) sends one
// JSON message and returns a promise of the host's answer; a rejection carries the
// host's error value (a text). A VelmoBridge.Channel passed among the arguments receives
// the host's later messages. The system's transport (bridge_transport.js beside its
// window) is velmoBridgeTransport(): a function that sends a message text and returns a
// promise of the host's reply text, or null where the host's messaging is missing.
(() => {
  'use strict';
  const post = velmoBridgeTransport();
  if (!post || window.VelmoBridge) return;
  const channels = new Map();
  let nextChannelId = 1;

  class Channel {
    constructor(onmessage) {
      this.id = nextChannelId++;
      this.onmessage = typeof onmessage === 'function' ? onmessage : () => {};
      channels.set(this.id, this);
    }
    close() {
      channels.delete(this.id);
    }
    toJSON() {
      return { __velmoChannel: this.id };
    }
  }

  async function invoke(cmd, args = {}) {
    const reply = JSON.parse(await post(JSON.stringify({ cmd, args })));
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  // Called by the host for each channel message, in the order they were sent.
  function receive(channelId, message) {
    const channel = channels.get(channelId);
    if (channel) channel.onmessage(message);
  }

  Object.defineProperty(window, 'VelmoBridge', {
    value: Object.freeze({ invoke, Channel, receive }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
