// User text that must always render as text: markup, script, event handlers,
// entity text and a javascript: link. Each fits a display name (48).
// `expectInert` checks that none of it became page content or ran.
import { expect } from '@playwright/test';

export const HOSTILE_STRINGS = [
  '<img src=x onerror="window.pwned=1">',
  '<script>window.pwned=2</script>',
  '"><svg onload="window.pwned=3">',
  '&lt;b&gt;bold&lt;/b&gt; &amp;',
  '<a href="javascript:window.pwned=4">go</a>',
  '<style>*{display:none}</style>',
];

// Nothing ran, and no element any of the strings describe exists in the page.
// A page whose own scripts sit in its body names how many there are.
export async function expectInert(page, { ownBodyScripts = 0 } = {}) {
  expect(await page.evaluate(() => window.pwned)).toBeUndefined();
  const injected = await page.evaluate(
    // The page draws outline icons of its own; only an svg with the string's handler is injected.
    () => document.querySelectorAll('img[src="x"], body script, svg[onload], a[href^="javascript"], body style').length,
  );
  expect(injected).toBe(ownBodyScripts);
}
