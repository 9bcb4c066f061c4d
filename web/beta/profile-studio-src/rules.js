// Profile Studio's page-free rules: the choice lists, the widget table, the
// limits of names, widget texts and the wishlist, and what counts as an
// unsaved change. node:test loads this module directly.

export const NAME_MAX = 48;
export const ABOUT_MAX = 300;
export const WIDGETS_MAX = 6;
export const WIDGET_TEXT_MAX = 140;
export const WISHLIST_MAX = 8;
export const WISHLIST_ITEM_MAX = 64;

export const NAME_RULE = 'Enter a display name of 1–48 characters';

export const FRAMES = [
  ['none', 'None'],
  ['halo', 'Halo'],
  ['bloom', 'Bloom'],
  ['orbit', 'Orbit'],
];
export const EFFECTS = [
  ['none', 'None'],
  ['aurora', 'Aurora'],
  ['glow', 'Soft glow'],
  ['dots', 'Starlight'],
];
export const NAME_STYLES = [
  ['standard', 'Classic'],
  ['serif', 'Editorial'],
  ['mono', 'Monospace'],
  ['gradient', 'Gradient'],
];
export const PRESENCES = [
  ['available', 'Online'],
  ['away', 'Idle'],
  ['busy', 'Do not disturb'],
  ['invisible', 'Invisible'],
];
export const SWATCHES = ['#497f75', '#4562a3', '#7d4f89', '#8e584b', '#263947'];

// The three choice grids of the editor column: the style field each edits.
export const CHOICE_BLOCKS = [
  { title: 'Avatar frame', field: 'frame', prefix: 'frame', options: FRAMES },
  { title: 'Profile effect', field: 'effect', prefix: 'effect', options: EFFECTS },
  { title: 'Display name style', field: 'nameStyle', prefix: 'name', options: NAME_STYLES },
];

const WIDGETS = {
  interests: { label: 'Interests', placeholder: 'Share your interests' },
  favoriteGame: { label: 'Favorite game', placeholder: 'Add a game' },
  quote: { label: 'Favorite quote', placeholder: 'A quote that sticks with you' },
  links: { label: 'Links', placeholder: 'Share a link or handle' },
  about: { label: 'About me', placeholder: 'Tell people about yourself' },
  games: { label: 'Games I play', placeholder: 'What are you playing?' },
};
export const WIDGET_KEYS = Object.keys(WIDGETS);

const COLOUR = /^#[0-9a-f]{6}$/i;
export const isColour = (value) => typeof value === 'string' && COLOUR.test(value);

// Stored widget keys are data: a key such as "constructor" is an unknown
// widget, never a property of the tables.
export const isKnownWidget = (key) => typeof key === 'string' && Object.hasOwn(WIDGETS, key);

export function widgetLabel(key) {
  return isKnownWidget(key) ? WIDGETS[key].label : String(key);
}

export function widgetPlaceholder(key, about) {
  if (key === 'about') return about || WIDGETS.about.placeholder;
  return isKnownWidget(key) ? WIDGETS[key].placeholder : 'Add details';
}

export function widgetText(style, key) {
  const texts = style?.widgetText;
  if (texts === null || typeof texts !== 'object' || !Object.hasOwn(texts, key)) return '';
  return typeof texts[key] === 'string' ? texts[key] : '';
}

// Cut to `max` UTF-16 units (the unit the backend counts), never inside a
// surrogate pair.
export function cutText(text, max) {
  const value = String(text ?? '');
  if (value.length <= max) return value;
  const code = value.charCodeAt(max - 1);
  return value.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

export const wishlistText = (item) => String(item ?? '');

// The working copy the studio edits: the sanitised record, with its widget
// texts and wishlist made into texts within their limits, so that a save
// sends only what the backend keeps.
export function workingStyle(sanitised) {
  const style = structuredClone(sanitised);
  const texts = {};
  for (const [key, value] of Object.entries(style.widgetText ?? {})) {
    if (typeof value === 'string') texts[key] = cutText(value, WIDGET_TEXT_MAX);
  }
  style.widgetText = texts;
  style.wishlist = style.wishlist
    .map((item) => cutText(wishlistText(item).trim(), WISHLIST_ITEM_MAX))
    .filter((item) => item !== '');
  return style;
}

export function checkDisplayName(value) {
  const name = String(value ?? '').trim();
  if (name.length < 1 || name.length > NAME_MAX) throw new Error(NAME_RULE);
  return name;
}

// The answer of the widget prompt: null (cancelled) changes nothing.
export function setWidgetText(style, key, answer) {
  if (answer === null || answer === undefined) return false;
  style.widgetText[key] = cutText(answer, WIDGET_TEXT_MAX);
  return true;
}

// Returns the toast text when the widget cannot be added, else null.
export function addWidget(style, key) {
  if (style.widgets.length >= WIDGETS_MAX) return 'You can add up to six widgets';
  if (isKnownWidget(key) && !style.widgets.includes(key)) style.widgets.push(key);
  return null;
}

export const missingWidgets = (style) => WIDGET_KEYS.filter((key) => !style.widgets.includes(key));

export const wishlistFull = (style) => style.wishlist.length >= WISHLIST_MAX;

export function addWishlistItem(style, answer) {
  if (answer === null || answer === undefined || wishlistFull(style)) return false;
  const item = cutText(String(answer).trim(), WISHLIST_ITEM_MAX);
  if (!item) return false;
  style.wishlist.push(item);
  return true;
}

// Name, about and presence edits alone are not worth a question.
export function hasUnsavedChanges(style, baseline, pending) {
  return JSON.stringify(style) !== baseline || Object.keys(pending).length > 0;
}

export function presenceLabel(status) {
  const found = PRESENCES.find(([value]) => value === status);
  return found ? found[1] : 'Online';
}

// The first two characters of the name; invisible format characters (such
// as direction overrides) are never what the avatar shows.
export function initials(name) {
  return Array.from(String(name ?? '').replace(/\p{Cf}/gu, '').trim()).slice(0, 2).join('').toUpperCase();
}

// Custom properties for a preview or card: only real colours get through.
export function cardColours(style) {
  return {
    banner: isColour(style?.bannerColor) ? style.bannerColor : '#497f75',
    theme: isColour(style?.themeColor) ? style.themeColor : '#1e3535',
  };
}
