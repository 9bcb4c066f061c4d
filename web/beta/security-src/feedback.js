// Where the security dialogs report: the error line of the dialog on screen
// (the first #securityError in the page; the shared modal comes before the
// settings dialog), else a toast; and the submit handling of their forms.
import { securityCore } from './core.js';

export const FALLBACK_ERROR = 'Security action failed';

export function showSecurityError(error) {
  const text = (typeof error === 'string' ? error : error?.message) || FALLBACK_ERROR;
  const line = document.querySelector('#securityError');
  if (line) line.textContent = text;
  else securityCore.toast(text);
}

export function clearSecurityError() {
  const line = document.querySelector('#securityError');
  if (line) line.textContent = '';
}

// Runs a step and reports its failure; never rejects.
export async function reported(task) {
  try {
    await task();
  } catch (error) {
    showSecurityError(error);
  }
}

// Disables `button` while `task` runs and re-enables it if it is still on the
// page afterwards (a later dialog may have replaced it).
export async function whileDisabled(button, task) {
  button.disabled = true;
  clearSecurityError();
  try {
    await reported(task);
  } finally {
    if (button.isConnected) button.disabled = false;
  }
}

export function onSubmit(form, task) {
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const button = event.submitter || form.querySelector('button[type="submit"]');
    whileDisabled(button, task);
  });
}
