// The page side of the host bridge, put together as the build does (the system's
// transport and the shared script in one scope), on each system's messaging: calls and
// their replies, errors, replies out of order, and what the page cannot disturb.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const host = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'host');
const read = (file) => readFileSync(path.join(host, file), 'utf8');

// The script the build makes from framework/bridge_page_script.cpp.in for one system.
function bridgeScript(system) {
  const template = read('framework/bridge_page_script.cpp.in');
  const generated = template
    .replace('@VELMO_BRIDGE_TRANSPORT_SCRIPT@', () => read(`platform/${system}/bridge_transport.js`))
    .replace('@VELMO_BRIDGE_PAGE_SCRIPT@', () => read('framework/bridge_page.js'));
  return generated.slice(generated.indexOf('R"velmo_bridge_js(') + 18, generated.indexOf(')velmo_bridge_js"'));
}

// A page on WebView2: the messages it posts, and a way to post the host's web messages.
function webView2Page() {
  const posted = [];
  const listeners = [];
  const window = {
    chrome: {
      webview: {
        postMessage: (text) => posted.push(text),
        addEventListener: (type, listener) => type === 'message' && listeners.push(listener),
      },
    },
  };
  const context = { window };
  vm.runInNewContext(bridgeScript('windows'), context);
  const answer = (data) => listeners.forEach((listener) => listener({ data }));
  return { context, window, posted, answer };
}

test('on WebView2 each call is numbered and settled by the reply with its number', async () => {
  const { window, posted, answer } = webView2Page();
  const first = window.VelmoBridge.invoke('velmo_session_get');
  const second = window.VelmoBridge.invoke('plugin:window|title', { label: 'main' });
  const channel = new window.VelmoBridge.Channel(() => {});
  window.VelmoBridge.invoke('plugin:updater|download', { onEvent: channel });
  assert.deepEqual(posted, [
    '1:{"cmd":"velmo_session_get","args":{}}',
    '2:{"cmd":"plugin:window|title","args":{"label":"main"}}',
    '3:{"cmd":"plugin:updater|download","args":{"onEvent":{"__velmoChannel":1}}}',
  ]);
  // Out of order, with texts that hold the separator, and noise the page cannot match.
  answer('2:{"ok":false,"error":"Command plugin:window|title not allowed: by ACL"}');
  answer('9:{"ok":true,"value":"nobody asked"}');
  answer('no number');
  answer({ not: 'text' });
  answer('1:{"ok":true,"value":"a:b"}');
  assert.equal(await first, 'a:b');
  await assert.rejects(second, (error) => error === 'Command plugin:window|title not allowed: by ACL');
  // A number is settled once.
  answer('1:{"ok":true,"value":"again"}');
});

test('on WebKitGTK the script message handler carries each call and its reply', async () => {
  const sent = [];
  const handler = {
    postMessage(text) {
      sent.push(text);
      return Promise.resolve(text.includes('clear') ? '{"ok":false,"error":"refused"}' : '{"ok":true,"value":null}');
    },
  };
  const window = { webkit: { messageHandlers: { velmo: handler } } };
  vm.runInNewContext(bridgeScript('linux'), { window });
  assert.equal(await window.VelmoBridge.invoke('velmo_session_get'), null);
  await assert.rejects(window.VelmoBridge.invoke('velmo_session_clear'), (error) => error === 'refused');
  assert.deepEqual(sent, ['{"cmd":"velmo_session_get","args":{}}', '{"cmd":"velmo_session_clear","args":{}}']);
});

test('channels get the host\'s messages in order until closed; the bridge cannot be replaced', () => {
  const { context, window } = webView2Page();
  const got = [];
  const channel = new window.VelmoBridge.Channel((message) => got.push(message));
  window.VelmoBridge.receive(channel.id, { event: 'Started' });
  window.VelmoBridge.receive(channel.id, { event: 'Progress' });
  channel.close();
  window.VelmoBridge.receive(channel.id, { event: 'Finished' });
  assert.deepEqual(got, [{ event: 'Started' }, { event: 'Progress' }]);
  const bridge = window.VelmoBridge;
  assert.throws(() => vm.runInNewContext('"use strict"; window.VelmoBridge = {}', { window }));
  assert.equal(window.VelmoBridge, bridge);
  assert.equal('velmoBridgeTransport' in context, false, 'the transport is no global of the page');
});

test('without the system\'s messaging no bridge is made', () => {
  for (const system of ['windows', 'linux']) {
    const window = {};
    vm.runInNewContext(bridgeScript(system), { window });
    assert.equal(window.VelmoBridge, undefined, system);
  }
});
