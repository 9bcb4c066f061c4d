// The bridge's transport on WebKitGTK: the script message handler "velmo" answers each
// message with the host's reply text.
function velmoBridgeTransport() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velmo;
  return handler ? handler.postMessage.bind(handler) : null;
}
