// The bridge's transport on WebView2: chrome.webview carries texts one way at a time, so
// each message goes as "<number>:<message>" and the host's reply comes back as a web
// message "<the same number>:<reply>" (web_view_client.hpp).
function velmoBridgeTransport() {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return null;
  const waiting = new Map();
  let nextNumber = 1;
  webview.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') return;
    const colon = event.data.indexOf(':');
    const number = Number(event.data.slice(0, colon));
    const settle = waiting.get(number);
    if (colon < 0 || !settle) return;
    waiting.delete(number);
    settle(event.data.slice(colon + 1));
  });
  return (text) =>
    new Promise((resolve) => {
      const number = nextNumber++;
      waiting.set(number, resolve);
      webview.postMessage(`${number}:${text}`);
    });
}
