// Element lookup and building. Text always goes in through textContent, so
// nothing that comes from a user or the backend is ever parsed as markup.

export const $ = (selector) => document.querySelector(selector);

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

export const USER_TEXT_CLASS = 'velmo-user-text';

// The page's text rule: an element that holds user or backend text isolates
// its direction and may break anywhere (see the class in ui-base.css), so no
// name or topic can turn around or push aside the page's own text.

// A new element holding user or backend text.
export function userText(tag, className, text) {
  const node = el(tag, className, text);
  node.classList.add(USER_TEXT_CLASS);
  return node;
}

// Puts user or backend text into an element that already exists.
export function setUserText(node, text) {
  node.textContent = String(text ?? '');
  node.classList.add(USER_TEXT_CLASS);
  return node;
}

// Page text with user or backend text set into it, as a tagged template:
// withUserText`${name} · @${handle}`. Each inserted value sits in an element
// of its own, so a direction override in it ends where it ends.
export function withUserText(strings, ...values) {
  const fragment = document.createDocumentFragment();
  strings.forEach((piece, at) => {
    if (piece) fragment.append(piece);
    if (at < values.length) fragment.append(userText('span', null, values[at] ?? ''));
  });
  return fragment;
}

// The Tab key of a dialog that keeps the focus inside itself: moves it to the
// next (or previous) enabled, rendered control of `container` that matches
// `selector`, wrapping at both ends.
export function cycleFocus(container, selector, backwards) {
  const stops = [...container.querySelectorAll(selector)].filter((node) => !node.disabled && node.getClientRects().length > 0);
  if (!stops.length) return;
  const at = stops.indexOf(document.activeElement);
  const step = backwards ? -1 : 1;
  const next = at < 0 ? (backwards ? stops.length - 1 : 0) : (at + step + stops.length) % stops.length;
  stops[next].focus();
}
