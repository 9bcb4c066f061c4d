// The public pages carry copies of shared files: the prototype inlines the
// base sheet and ships a copy of it, and the site root holds copies of the
// prototype's add-on. Each copy has one source; this lists what every copy
// must hold, for the sync script and for the test that catches drift.
import { readFileSync } from 'node:fs';
import path from 'node:path';

const INLINE_OPEN = '<style id="base-styles">\n';
const INLINE_CLOSE = '</style>';

// The prototype page with its inline base block replaced by `css`.
export function withInlineBase(page, css) {
  const start = page.indexOf(INLINE_OPEN);
  const end = page.indexOf(INLINE_CLOSE, start);
  if (start < 0 || end < 0) throw new Error('web/demo/index.html has no <style id="base-styles"> block');
  return page.slice(0, start + INLINE_OPEN.length) + css + page.slice(end);
}

// [{ target, content }] for every copy, read from the sources under `root`.
export function expectedCopies(root) {
  const read = (file) => readFileSync(path.join(root, file), 'utf8');
  const base = read('web/ui-base.css');
  return [
    { target: 'web/demo/ui-base.css', content: base },
    { target: 'web/demo/index.html', content: withInlineBase(read('web/demo/index.html'), base) },
    { target: 'web/social.js', content: read('web/demo/social.js') },
    { target: 'web/social.css', content: read('web/demo/social.css') },
  ];
}
