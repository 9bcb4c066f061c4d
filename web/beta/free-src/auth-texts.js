// What the sign-in view shows for each mode and tab, and the texts of its
// failures. Plain data and functions so node:test can check every case.

export const EXAMPLE_EMAIL = 'you@example.com';
export const NO_SESSION = 'The server did not return a login session.';
export const LOGIN_HINT =
  'Email or password wasn’t accepted. If you created this account with a passkey, use the Passkey tab instead. If you linked a password, enter that password rather than your device PIN.';
export const HANDLE_PATTERN_MESSAGE = 'Use 3–24 letters, digits, or underscores. No spaces or punctuation.';
export const RECOVERY_CODE_INTRO = 'Keep this code to reset your password if you lose access.';
export const REPLACEMENT_CODE_INTRO =
  'Your password was reset. All prior sessions were signed out. Save this replacement recovery code.';

const SUBTITLES = {
  login: {
    password: 'Sign in using your email address and password.',
    passkey: 'Sign in using your existing device passkey.',
  },
  register: {
    password: 'Create an account using an email address and secure password.',
    passkey: 'Create your Velmo account using a device passkey.',
  },
  recover: {
    password: 'Use your saved recovery code to choose a new password.',
    passkey: 'Use your saved recovery code to choose a new password.',
  },
};

const SWITCH_TEXTS = {
  login: 'New to Velmo? Create an account',
  register: 'Already have a Velmo account? Sign in',
  recover: 'Back to sign in',
};

// Everything the view shows for a mode ("login", "register", "recover") and a
// tab ("password", "passkey").
export function authLayout(mode, tab) {
  const signup = mode === 'register';
  const recover = mode === 'recover';
  const passkey = tab === 'passkey';
  const signupFields = signup && !passkey;
  return {
    signupClass: signupFields,
    title: recover ? 'Recover your account.' : signup ? 'Join Velmo.' : 'Welcome back.',
    subtitle: SUBTITLES[mode][tab],
    showPasswordForm: !recover && !passkey,
    showPasskeyForm: passkey && !recover,
    showRecoveryForm: recover,
    showTabs: !recover,
    signupFields,
    signupAutocomplete: signupFields
      ? { authName: 'name', signupHandle: 'username', authConfirm: 'new-password' }
      : { authName: 'off', signupHandle: 'off', authConfirm: 'off' },
    passwordAutocomplete: signup ? 'new-password' : 'current-password',
    passwordMinLength: signup ? 12 : null,
    submitText: signup ? 'Create account' : 'Sign in',
    passkeySubmitText: signup ? 'Create account with passkey' : 'Sign in with passkey',
    switchText: SWITCH_TEXTS[mode],
    showForgot: !recover && !passkey,
    showDiscover: !signup && !recover,
    showGoogle: !signup && !recover,
  };
}

// Status-line text for an `invalid` event of a password-form field.
export function invalidFieldMessage(fieldId, mode, browserMessage) {
  switch (fieldId) {
    case 'authEmail':
      return `Enter your email address in the format ${EXAMPLE_EMAIL}. If you registered with only a passkey, choose the Passkey tab.`;
    case 'authPassword':
      return mode === 'register'
        ? 'Use at least 12 characters for your new password.'
        : 'Enter the password linked to your Velmo account.';
    case 'authConfirm':
      return 'Confirm your new password before creating an account.';
    case 'signupHandle':
      return 'Choose a Velmo username using 3–24 letters, numbers, or underscores (no @ symbol or spaces).';
    case 'authName':
      return 'Enter the display name you want people to see.';
    default:
      return `Check the highlighted field: ${browserMessage || 'enter a valid value.'}`;
  }
}

// A failed password sign-in names the passkey route, since the most common
// cause is an account that never had a password.
export function passwordErrorText(error, mode) {
  const text = error?.message || 'Unable to sign in.';
  return mode === 'login' && /invalid email or password/i.test(text) ? LOGIN_HINT : text;
}

export function readableAuthError(error, { secureContext, hasWebAuthn }) {
  if (!secureContext || !hasWebAuthn) {
    return 'Passkeys are unavailable in this browser. Try updated Chrome or Edge over HTTPS.';
  }
  switch (error?.name) {
    case 'NotAllowedError':
      return 'Passkey was cancelled, timed out, or blocked. Approve the Windows Hello PIN or phone passkey prompt, or sign in with email and password.';
    case 'NotSupportedError':
    case 'SecurityError':
      return 'This device cannot create that passkey. You can create an account with email and password instead.';
    case 'InvalidStateError':
      return 'That passkey is already registered. Sign in instead, or use another passkey.';
    default:
      return error?.message || 'Could not complete passkey sign in.';
  }
}

// The username of the passkey form: lower case, without one leading "@".
export function passkeyHandle(value) {
  return String(value ?? '').trim().toLowerCase().replace(/^@/, '');
}
