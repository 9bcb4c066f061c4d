// Keeps Tab inside a dialog: from the last rendered control to the first,
// and Shift+Tab from the first to the last.
export function wrapTab(event, container, selector) {
  const items = [...container.querySelectorAll(selector)].filter((node) => node.getClientRects().length > 0);
  if (items.length === 0) return;
  const first = items[0];
  const last = items[items.length - 1];
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}
