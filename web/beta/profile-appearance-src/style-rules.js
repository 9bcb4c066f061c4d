// The page-free rules of the identity layer: the appearance record and its
// sanitising, the shape of a user id, the batch split, and the timings.

export const ENTRY_MS = 35000;
export const BATCH_MS = 30;
export const BATCH_MAX = 50;
export const PASS_MS = 15000;

const COLOUR = /^#[0-9a-f]{6}$/i;
// Only the characters are checked, not where the hyphens stand.
const USER_ID = /^[0-9a-f-]{36}$/i;
const CHOICES = {
  nameStyle: ['standard', 'serif', 'mono', 'gradient'],
  frame: ['none', 'halo', 'bloom', 'orbit'],
  effect: ['none', 'aurora', 'glow', 'dots'],
  nameplate: ['none', 'sage', 'twilight', 'ember', 'midnight-carbon', 'ocean-drift', 'sakura-glow', 'neon-grid', 'sunburst'],
};
const WIDGETS_MAX = 6;
const WISHLIST_MAX = 8;

export function defaultStyle() {
  return {
    bannerColor: '#497f75',
    themeColor: '#1e3535',
    nameStyle: 'standard',
    frame: 'none',
    effect: 'none',
    nameplate: 'none',
    widgets: ['interests', 'favoriteGame'],
    widgetText: {},
    wishlist: [],
  };
}

export const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A new, complete record from anything: each field that is missing or not
// acceptable keeps its default alone, and unknown fields are dropped.
export function safe(style) {
  const given = isRecord(style) ? style : {};
  const clean = defaultStyle();
  for (const field of ['bannerColor', 'themeColor']) {
    if (typeof given[field] === 'string' && COLOUR.test(given[field])) clean[field] = given[field];
  }
  for (const [field, allowed] of Object.entries(CHOICES)) {
    if (allowed.includes(given[field])) clean[field] = given[field];
  }
  if (Array.isArray(given.widgets)) clean.widgets = given.widgets.filter((key) => typeof key === 'string').slice(0, WIDGETS_MAX);
  if (isRecord(given.widgetText)) clean.widgetText = given.widgetText;
  if (Array.isArray(given.wishlist)) clean.wishlist = given.wishlist.slice(0, WISHLIST_MAX);
  return clean;
}

export const isUserId = (id) => typeof id === 'string' && USER_ID.test(id);

// The ids one request takes, and the ids left for the next.
export function splitBatch(ids, max = BATCH_MAX) {
  return [ids.slice(0, max), ids.slice(max)];
}

// An avatar revision as the layer marks it on an element: "0" for none.
export const revisionText = (revision) => (revision === 0 || revision === '' || revision === null || revision === undefined ? '0' : String(revision));
