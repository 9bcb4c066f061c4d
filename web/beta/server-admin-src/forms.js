// Shared pieces of the console's tabs: fields, rows, editor views, submit
// buttons that report their own failures, and the typed confirmation.
import { el, userText } from '../free-src/dom.js';

export function actionButton(text, className = 'button') {
  const node = el('button', className, text);
  node.type = 'button';
  return node;
}

export function errorLine() {
  const line = el('p', 'sa-error');
  line.id = 'saError';
  line.setAttribute('role', 'alert');
  return line;
}

// Failures of console actions: the error line, else the toast.
export function report(error) {
  const text = error?.message || String(error || 'Request failed');
  const line = document.getElementById('saError');
  if (line) line.textContent = text;
  else window.VelmoConnected.toast(text);
}

// A button whose action runs as a promise, one run at a time: it is disabled
// meanwhile, so a double click cannot send a request twice. Failures are
// reported.
export function onPress(node, action) {
  node.addEventListener('click', async () => {
    node.disabled = true;
    try {
      await action();
    } catch (error) {
      report(error);
    } finally {
      if (node.isConnected) node.disabled = false;
    }
  });
  return node;
}

export function textField(name, value, { maxLength = 60, required = false } = {}) {
  const label = el('label', 'sa-field');
  const input = el('input', 'live-input velmo-user-text');
  input.maxLength = maxLength;
  input.required = required;
  input.autocomplete = 'off';
  input.value = String(value ?? '');
  label.append(el('span', null, name), input);
  return { label, input };
}

// pairs: [value, text, userGiven?]; user-given texts follow the text rule.
export function selectField(name, pairs, selected) {
  const label = el('label', 'sa-field');
  const select = el('select', 'live-select');
  for (const [value, text, userGiven] of pairs) {
    const option = userGiven ? userText('option', null, text) : el('option', null, text);
    option.value = value;
    select.append(option);
  }
  select.value = selected ?? '';
  label.append(el('span', null, name), select);
  return { label, select };
}

// A text of a row: user text, or page text with user text set into it as a node.
function rowText(tag, className, text) {
  if (typeof text === 'string') return userText(tag, className, text);
  const node = el(tag, className);
  node.append(text);
  return node;
}

// A row: bold title, optional subline, and a button group.
export function row(title, subline, buttons = []) {
  const node = el('div', 'sa-row');
  const copy = el('div', 'sa-copy');
  copy.append(rowText('strong', null, title));
  if (subline) copy.append(rowText('span', 'sa-subline', subline));
  const actions = el('div', 'sa-actions');
  actions.append(...buttons);
  node.append(copy, actions);
  return node;
}

// Replaces the pane with an editor: heading, intro, error line, "← Back"
// and a form; `back` redraws the tab. Returns the form.
export function editorView(pane, heading, intro, back) {
  const title = el('h1', null, heading);
  const backButton = actionButton('← Back', 'button sa-back');
  backButton.addEventListener('click', back);
  const form = el('form', 'sa-editor');
  pane.replaceChildren(backButton, title, el('p', 'sa-intro', intro), errorLine(), form);
  return form;
}

// The form's primary submit; disabled while `task` runs, enabled again on failure.
export function submitButton(form, text, task) {
  const submit = el('button', 'button primary', text);
  submit.type = 'submit';
  form.append(submit);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    submit.disabled = true;
    try {
      await task();
    } catch (error) {
      report(error);
    } finally {
      if (submit.isConnected) submit.disabled = false;
    }
  });
  return submit;
}

// Asks for the exact name (case and spaces count) before `action(typed)`.
export function confirmAction(pane, { title, description, expected, action, cancel }) {
  const heading = el('h1', null, title);
  const form = el('form', 'sa-editor sa-confirm');
  const label = el('label', 'sa-field');
  const prompt = el('span');
  prompt.append('Type “', userText('span', 'sa-expected', expected), '” to confirm');
  const input = el('input', 'live-input velmo-user-text');
  input.maxLength = 100;
  input.required = true;
  input.autocomplete = 'off';
  label.append(prompt, input);
  const confirm = el('button', 'button sa-danger', 'Confirm');
  confirm.type = 'submit';
  const cancelButton = actionButton('Cancel');
  cancelButton.addEventListener('click', cancel);
  const actions = el('div', 'sa-actions');
  actions.append(confirm, cancelButton);
  form.append(label, actions);
  pane.replaceChildren(heading, el('p', 'sa-intro', description), errorLine(), form);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (input.value !== expected) {
      report('The confirmation does not match');
      return;
    }
    confirm.disabled = true;
    try {
      await action(input.value);
    } catch (error) {
      report(error);
      if (confirm.isConnected) confirm.disabled = false;
    }
  });
  input.focus();
}
