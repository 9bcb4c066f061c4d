// The invite lifetime choice shared by the invite dialog and the Invites tab.
import { el } from '../free-src/dom.js';

const EXPIRY_OPTIONS = [[1, '1 hour'], [24, '24 hours'], [168, '7 days']];

export function expirySelect(className) {
  const select = el('select', className);
  for (const [hours, text] of EXPIRY_OPTIONS) {
    const option = el('option', null, text);
    option.value = String(hours);
    option.selected = hours === 24;
    select.append(option);
  }
  return select;
}
