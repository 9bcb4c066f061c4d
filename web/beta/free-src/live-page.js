// What a socket controller needs of the page to open live sockets: the
// backend's address, the browser's WebSocket, the address and frame rules that
// the live chat script publishes (looked up when used) and the page's timers.
export function livePage(core) {
  return {
    backendUrl: () => core()?.backendUrl,
    openSocket: (url) => new WebSocket(url),
    socketAddress: (base, ticket) => window.VelmoLive.socketAddress(base, ticket),
    parseFrame: (data) => window.VelmoLive.parseFrame(data),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (id) => window.clearTimeout(id),
  };
}
