// The sign-in view: entering it, its modes and tabs, its field checks and the
// one lock that keeps its four actions from running twice.
import { authLayout, HANDLE_PATTERN_MESSAGE, invalidFieldMessage } from './auth-texts.js';
import { $ } from './dom.js';
import { callModule } from './hooks.js';
import { resetMediaCache } from './media.js';
import { setMe, state } from './state.js';
import { feedback, showView } from './views.js';

const SIGNUP_FIELDS = ['authName', 'signupHandle', 'authConfirm'];

let authMode = 'login';
let authTab = 'password';
let authLocked = false;

export const currentAuthMode = () => authMode;

export function setAuthMode(mode) {
  authMode = mode;
  const layout = authLayout(mode, authTab);
  $('#authView').classList.toggle('signup', layout.signupClass);
  $('#authTitle').textContent = layout.title;
  $('#authSubtitle').textContent = layout.subtitle;
  $('#authForm').classList.toggle('hidden', !layout.showPasswordForm);
  $('#passkeyForm').classList.toggle('hidden', !layout.showPasskeyForm);
  $('#recoveryForm').classList.toggle('hidden', !layout.showRecoveryForm);
  $('.velmo-login-tabs').classList.toggle('hidden', !layout.showTabs);
  for (const [id, tab] of [['passwordTab', 'password'], ['passkeyTab', 'passkey']]) {
    const button = $(`#${id}`);
    button.classList.toggle('active', tab === authTab);
    button.setAttribute('aria-selected', String(tab === authTab));
  }
  for (const id of SIGNUP_FIELDS) {
    const field = $(`#${id}`);
    field.disabled = !layout.signupFields;
    field.required = layout.signupFields;
    field.setCustomValidity('');
    field.setAttribute('autocomplete', layout.signupAutocomplete[id]);
  }
  const password = $('#authPassword');
  password.setAttribute('autocomplete', layout.passwordAutocomplete);
  if (layout.passwordMinLength) password.minLength = layout.passwordMinLength;
  else password.removeAttribute('minlength');
  password.setCustomValidity('');
  $('#authSubmit').textContent = layout.submitText;
  $('#passkeySubmit').textContent = layout.passkeySubmitText;
  $('#authSwitch').textContent = layout.switchText;
  $('#forgotPassword').classList.toggle('hidden', !layout.showForgot);
  $('#discoverPasskey').classList.toggle('hidden', !layout.showDiscover);
  $('#googleSignIn').classList.toggle('hidden', !layout.showGoogle);
  feedback('');
}

export function createAuthScreen({ stopSync }) {
  return function authScreen() {
    callModule('VelmoDirectCalls', 'onLogout');
    resetMediaCache();
    stopSync();
    state.space = null;
    state.room = null;
    setMe(null);
    showView('auth');
    authTab = 'password';
    setAuthMode('login');
    $('#authEmail').focus();
  };
}

// Runs one of the four locked actions: a press while any of them runs does
// nothing, and its button stays disabled until the action has settled.
export async function runLocked(button, progressText, task, errorText) {
  if (authLocked) return;
  authLocked = true;
  button.disabled = true;
  feedback(progressText);
  try {
    await task();
  } catch (error) {
    feedback(errorText(error), true);
  } finally {
    authLocked = false;
    button.disabled = false;
  }
}

function bindHandleField(field) {
  field.addEventListener('input', () => {
    const lower = field.value.toLowerCase();
    if (lower !== field.value) {
      const { selectionStart, selectionEnd } = field;
      field.value = lower;
      field.setSelectionRange(selectionStart, selectionEnd);
    }
    field.setCustomValidity('');
  });
  field.addEventListener('invalid', () => {
    if (field.validity.patternMismatch) field.setCustomValidity(HANDLE_PATTERN_MESSAGE);
  });
}

export function bindAuthScreen({ toggleTheme }) {
  $('#passwordTab').addEventListener('click', () => {
    authTab = 'password';
    setAuthMode(authMode === 'recover' ? 'login' : authMode);
  });
  $('#passkeyTab').addEventListener('click', () => {
    authTab = 'passkey';
    setAuthMode(authMode === 'recover' ? 'login' : authMode);
  });
  $('#authSwitch').addEventListener('click', () => setAuthMode(authMode === 'login' ? 'register' : 'login'));
  $('#forgotPassword').addEventListener('click', () => setAuthMode('recover'));
  $('#authTheme').addEventListener('click', toggleTheme);

  const reveal = $('#showAuthPassword');
  reveal.addEventListener('click', () => {
    const password = $('#authPassword');
    const plain = password.type === 'password';
    password.type = plain ? 'text' : 'password';
    reveal.textContent = plain ? 'Hide' : 'Show';
    reveal.setAttribute('aria-label', plain ? 'Hide password' : 'Show password');
  });

  bindHandleField($('#authHandle'));
  bindHandleField($('#signupHandle'));

  // `invalid` does not bubble; the capture phase sees it before the field's
  // own handlers. Fields report in form order, so the last one's text stays.
  $('#authForm').addEventListener(
    'invalid',
    (event) => feedback(invalidFieldMessage(event.target.id, authMode, event.target.validationMessage), true),
    true,
  );
}
