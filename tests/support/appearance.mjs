// The appearance record a person has before any save, as the tests and
// benchmarks expect it; a complete record to save with a few fields changed.
export const DEFAULT_STYLE = Object.freeze({
  bannerColor: '#497f75',
  themeColor: '#1e3535',
  nameStyle: 'standard',
  frame: 'none',
  effect: 'none',
  nameplate: 'none',
  widgets: Object.freeze(['interests', 'favoriteGame']),
  widgetText: Object.freeze({}),
  wishlist: Object.freeze([]),
});
