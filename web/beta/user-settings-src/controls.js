// The settings pane's building blocks: section header, block, row, switch,
// select and button. Switches and selects save through the preference queue.
import { el } from '../free-src/dom.js';
import { toast, failureText } from './core.js';
import { current, save } from './prefs.js';

export function header(title, intro) {
  const node = el('header', 'us-header');
  node.append(el('h2', 'us-title', title), el('p', 'us-intro', intro));
  return node;
}

export function block(title, text, ...children) {
  const node = el('section', 'us-block');
  node.append(el('h3', 'us-block-title', title));
  if (text) node.append(el('p', 'us-muted', text));
  node.append(...children.filter(Boolean));
  return node;
}

// A title in bold, an optional description (a string, or a node for user
// text) and an optional control at the right.
export function row(title, description, control) {
  const node = el('div', 'us-row');
  const copy = el('div', 'us-row-copy');
  copy.append(el('strong', null, title));
  if (description instanceof Node) copy.append(description);
  else if (description) copy.append(el('p', 'us-muted', description));
  node.append(copy);
  if (control) node.append(control);
  return node;
}

export function button(text, onClick, className = 'button') {
  const node = el('button', className, text);
  node.type = 'button';
  node.addEventListener('click', onClick);
  return node;
}

// A switch for one boolean preference. It shows the state of the record the
// backend answered; after a failed save it keeps its old state.
export function switchControl(field, title) {
  const node = el('button', 'us-switch');
  node.type = 'button';
  node.setAttribute('role', 'switch');
  node.setAttribute('aria-label', title);
  node.setAttribute('aria-checked', String(Boolean(current()[field])));
  node.addEventListener('click', async () => {
    node.disabled = true;
    try {
      const next = await save({ [field]: !current()[field] });
      node.setAttribute('aria-checked', String(Boolean(next[field])));
    } catch {
      // Toasted by save; the switch keeps showing the old state.
    } finally {
      node.disabled = false;
    }
  });
  return node;
}

export function switchRow(field, title, description) {
  return row(title, description, switchControl(field, title));
}

// A select of `choices` ({value, label}). A change runs `onChange` when
// given, else saves the value (a number for numeric fields).
export function selectControl(title, choices, value, { field, onChange } = {}) {
  const node = el('select', 'us-select');
  node.setAttribute('aria-label', title);
  for (const choice of choices) {
    const option = el('option', null, choice.label);
    option.value = String(choice.value);
    node.append(option);
  }
  node.value = String(value ?? '');
  node.addEventListener('change', async () => {
    node.disabled = true;
    try {
      if (onChange) await onChange(node.value);
      else await save({ [field]: typeof current()[field] === 'number' ? Number(node.value) : node.value });
    } catch (error) {
      // Saves toast their own failures; a section's own handler does not.
      if (onChange) toast(failureText(error));
    } finally {
      node.disabled = false;
    }
  });
  return node;
}

export function selectRow(title, description, choices, value, options) {
  return row(title, description, selectControl(title, choices, value, options));
}
