// The page's desktop integration script outside the window: its origins are the
// settings the hosts and the bundles use, and on any other origin it touches nothing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const source = readFileSync(path.join(root, 'web', 'beta', 'native-desktop.js'), 'utf8');
const config = JSON.parse(readFileSync(path.join(root, 'velmo.config.json'), 'utf8'));

test('the origins written in the script are velmo.config.json assetOrigin and windowsAssetOrigin', () => {
  const literal = source.match(/const DESKTOP_ORIGINS = (\[[^\]]*\]);/);
  assert.ok(literal, 'the script names its origins in one constant');
  assert.deepEqual(JSON.parse(literal[1].replaceAll("'", '"')), [config.assetOrigin, config.windowsAssetOrigin]);
});

test('on the website the script changes nothing', () => {
  for (const origin of ['http://localhost:8080', 'https://velmo.example', 'null', `${config.assetOrigin}.example`, 'https://velmo.localhost', 'http://velmo.localhost:8080']) {
    const touched = [];
    // Any use of the document or a global the script would set is recorded.
    const document = new Proxy({}, { get: (_, key) => touched.push(`document.${String(key)}`) });
    const window = new Proxy({ location: { origin } }, {
      get: (target, key) => (key === 'location' ? target.location : touched.push(`window.${String(key)}`)),
      set: (_, key) => touched.push(`set window.${String(key)}`),
    });
    vm.runInNewContext(source, { window, document, Element: class {} });
    assert.deepEqual(touched, [], origin);
  }
});
