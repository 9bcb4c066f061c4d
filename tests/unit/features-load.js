// Loads page scripts without a browser: with no `window` each one hands its
// page-free parts to `module.exports`.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

export function loadPageScript(name) {
  const file = new URL(`../../web/beta/${name}`, import.meta.url);
  const module = { exports: {} };
  vm.runInThisContext(`(function (module) {${readFileSync(file, 'utf8')}\n})`, { filename: file.pathname })(module);
  return module.exports;
}

export const loadFeatures = () => loadPageScript('features.js');
