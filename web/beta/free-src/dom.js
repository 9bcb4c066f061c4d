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
