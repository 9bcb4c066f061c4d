// Reads a static-hosting header-rules file (`/_headers`): a path pattern on
// its own line, then indented "Name: value" lines. Later rules override
// earlier ones for the same header name, as static hosts apply them.

export function parseHeaderRules(text) {
  const rules = [];
  let current = null;
  for (const raw of text.split(/\r?\n/)) {
    if (!raw.trim() || raw.trim().startsWith('#')) {
      current = null;
      continue;
    }
    if (/^\s/.test(raw)) {
      if (!current) continue;
      const colon = raw.indexOf(':');
      if (colon < 0) continue;
      current.headers.push([raw.slice(0, colon).trim(), raw.slice(colon + 1).trim()]);
    } else {
      current = { pattern: raw.trim(), headers: [] };
      rules.push(current);
    }
  }
  return rules;
}

export function patternMatches(pattern, pathname) {
  if (pattern.endsWith('*')) return pathname.startsWith(pattern.slice(0, -1));
  return pathname === pattern;
}

export function headersFor(rules, pathname) {
  const chosen = new Map();
  for (const rule of rules) {
    if (!patternMatches(rule.pattern, pathname)) continue;
    for (const [name, value] of rule.headers) chosen.set(name.toLowerCase(), [name, value]);
  }
  return [...chosen.values()];
}
