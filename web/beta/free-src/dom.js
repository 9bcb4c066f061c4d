// Element lookup and building. Text always goes in through textContent, so
// nothing that comes from a user or the backend is ever parsed as markup.

export const $ = (selector) => document.querySelector(selector);

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

// An element holding user or backend text, under the page's text rule.
export function userText(tag, className, text) {
  const node = el(tag, className, text);
  node.classList.add(USER_TEXT_CLASS);
  return node;
}

export const USER_TEXT_CLASS = 'velmo-user-text';
