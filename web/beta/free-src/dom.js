// Element lookup and building. Text always goes in through textContent, so
// nothing that comes from a user or the backend is ever parsed as markup.

export const $ = (selector) => document.querySelector(selector);

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}
