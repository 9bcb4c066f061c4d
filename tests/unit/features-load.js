// Loads the chat tools page script without a browser: with no `window` it
// hands its page-free rules to `module.exports`.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

export function loadFeatures() {
  const file = new URL('../../web/beta/features.js', import.meta.url);
  const module = { exports: {} };
  vm.runInThisContext(`(function (module) {${readFileSync(file, 'utf8')}\n})`, { filename: file.pathname })(module);
  return module.exports;
}
