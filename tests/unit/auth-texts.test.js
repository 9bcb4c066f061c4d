// The sign-in view's layout per mode and tab, and its failure texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  authLayout,
  invalidFieldMessage,
  LOGIN_HINT,
  passkeyHandle,
  passwordErrorText,
  readableAuthError,
} from '../../web/beta/free-src/auth-texts.js';

test('each mode and tab shows its own forms, texts and controls', () => {
  const cases = [
    ['login', 'password', { signupClass: false, title: 'Welcome back.', subtitle: 'Sign in using your email address and password.', forms: 'password', submit: 'Sign in', switchText: 'New to Velmo? Create an account', forgot: true, discover: true, google: true, tabs: true }],
    ['login', 'passkey', { signupClass: false, title: 'Welcome back.', subtitle: 'Sign in using your existing device passkey.', forms: 'passkey', submit: 'Sign in', switchText: 'New to Velmo? Create an account', forgot: false, discover: true, google: true, tabs: true }],
    ['register', 'password', { signupClass: true, title: 'Join Velmo.', subtitle: 'Create an account using an email address and secure password.', forms: 'password', submit: 'Create account', switchText: 'Already have a Velmo account? Sign in', forgot: true, discover: false, google: false, tabs: true }],
    ['register', 'passkey', { signupClass: false, title: 'Join Velmo.', subtitle: 'Create your Velmo account using a device passkey.', forms: 'passkey', submit: 'Create account', switchText: 'Already have a Velmo account? Sign in', forgot: false, discover: false, google: false, tabs: true }],
    ['recover', 'password', { signupClass: false, title: 'Recover your account.', subtitle: 'Use your saved recovery code to choose a new password.', forms: 'recovery', submit: 'Sign in', switchText: 'Back to sign in', forgot: false, discover: false, google: false, tabs: false }],
    ['recover', 'passkey', { signupClass: false, title: 'Recover your account.', subtitle: 'Use your saved recovery code to choose a new password.', forms: 'recovery', submit: 'Sign in', switchText: 'Back to sign in', forgot: false, discover: false, google: false, tabs: false }],
  ];
  for (const [mode, tab, want] of cases) {
    const layout = authLayout(mode, tab);
    const forms = [
      layout.showPasswordForm && 'password',
      layout.showPasskeyForm && 'passkey',
      layout.showRecoveryForm && 'recovery',
    ].filter(Boolean);
    const got = {
      signupClass: layout.signupClass,
      title: layout.title,
      subtitle: layout.subtitle,
      forms: forms.join(','),
      submit: layout.submitText,
      switchText: layout.switchText,
      forgot: layout.showForgot,
      discover: layout.showDiscover,
      google: layout.showGoogle,
      tabs: layout.showTabs,
    };
    assert.deepEqual(got, want, `${mode}/${tab}`);
  }
});

test('sign-up fields are live only in password sign-up; the password minimum only in sign-up', () => {
  const signup = authLayout('register', 'password');
  assert.equal(signup.signupFields, true);
  assert.deepEqual(signup.signupAutocomplete, { authName: 'name', signupHandle: 'username', authConfirm: 'new-password' });
  assert.equal(signup.passwordMinLength, 12);
  assert.equal(signup.passwordAutocomplete, 'new-password');

  const passkeySignup = authLayout('register', 'passkey');
  assert.equal(passkeySignup.signupFields, false);
  assert.deepEqual(passkeySignup.signupAutocomplete, { authName: 'off', signupHandle: 'off', authConfirm: 'off' });
  assert.equal(passkeySignup.passkeySubmitText, 'Create account with passkey');
  assert.equal(passkeySignup.passwordMinLength, 12);

  const login = authLayout('login', 'password');
  assert.equal(login.passwordMinLength, null);
  assert.equal(login.passwordAutocomplete, 'current-password');
  assert.equal(authLayout('login', 'passkey').passkeySubmitText, 'Sign in with passkey');
});

test('invalid password-form fields explain themselves', () => {
  assert.equal(
    invalidFieldMessage('authEmail', 'login', 'x'),
    'Enter your email address in the format you@example.com. If you registered with only a passkey, choose the Passkey tab.',
  );
  assert.equal(invalidFieldMessage('authPassword', 'register'), 'Use at least 12 characters for your new password.');
  assert.equal(invalidFieldMessage('authPassword', 'login'), 'Enter the password linked to your Velmo account.');
  assert.equal(invalidFieldMessage('authConfirm', 'register'), 'Confirm your new password before creating an account.');
  assert.match(invalidFieldMessage('signupHandle', 'register'), /^Choose a Velmo username using 3–24/);
  assert.equal(invalidFieldMessage('authName', 'register'), 'Enter the display name you want people to see.');
  assert.equal(invalidFieldMessage('other', 'login', 'Too long.'), 'Check the highlighted field: Too long.');
  assert.equal(invalidFieldMessage('other', 'login', ''), 'Check the highlighted field: enter a valid value.');
});

test('a refused password login points to the passkey route, only in login mode', () => {
  assert.equal(passwordErrorText(new Error('Invalid email or password'), 'login'), LOGIN_HINT);
  assert.equal(passwordErrorText(new Error('INVALID EMAIL OR PASSWORD.'), 'login'), LOGIN_HINT);
  assert.equal(passwordErrorText(new Error('Invalid email or password'), 'register'), 'Invalid email or password');
  assert.equal(passwordErrorText(new Error('Handle taken'), 'login'), 'Handle taken');
  assert.equal(passwordErrorText(new Error(''), 'login'), 'Unable to sign in.');
});

test('passkey failures read as the browser reason, first match wins', () => {
  const ok = { secureContext: true, hasWebAuthn: true };
  const named = (name, message = 'raw') => Object.assign(new Error(message), { name });
  const cases = [
    [named('NotAllowedError'), ok, /^Passkey was cancelled, timed out, or blocked\./],
    [named('NotSupportedError'), ok, /^This device cannot create that passkey\./],
    [named('SecurityError'), ok, /^This device cannot create that passkey\./],
    [named('InvalidStateError'), ok, /^That passkey is already registered\./],
    [named('Error', 'Unknown passkey'), ok, /^Unknown passkey$/],
    [named('Error', ''), ok, /^Could not complete passkey sign in\.$/],
    [named('NotAllowedError'), { secureContext: false, hasWebAuthn: true }, /^Passkeys are unavailable in this browser\./],
    [named('InvalidStateError'), { secureContext: true, hasWebAuthn: false }, /^Passkeys are unavailable in this browser\./],
  ];
  for (const [error, env, expected] of cases) assert.match(readableAuthError(error, env), expected, error.name);
});

test('the passkey username is trimmed, lower-cased and loses one leading @', () => {
  assert.equal(passkeyHandle('  @Ada_L '), 'ada_l');
  assert.equal(passkeyHandle('@@ada'), '@ada');
  assert.equal(passkeyHandle(undefined), '');
});
