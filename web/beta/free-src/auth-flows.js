// The sign-in view's four actions: password sign-in and sign-up, passkey by
// username, saved passkey without username, and password recovery.
import { startAuthentication, startRegistration } from '@simplewebauthn/browser';
import { currentAuthMode, runLocked, setAuthMode } from './auth-screen.js';
import {
  NO_SESSION,
  passkeyHandle,
  passwordErrorText,
  readableAuthError,
  RECOVERY_CODE_INTRO,
  REPLACEMENT_CODE_INTRO,
} from './auth-texts.js';
import { $ } from './dom.js';
import { offerInvite } from './navigation.js';
import { showRecoveryCode } from './recovery-code.js';
import { toast } from './toast.js';

const passkeyError = (error) =>
  readableAuthError(error, { secureContext: window.isSecureContext, hasWebAuthn: Boolean(window.PublicKeyCredential) });

export function bindAuthFlows({ request, signIn }) {
  // Every route that signs in ends here. `accepted` runs once the answer holds
  // a session; `afterStart` runs whether or not the start-up works, so a
  // sign-up never loses its recovery code.
  async function handOff(answer, { accepted = () => {}, afterStart = () => {} } = {}) {
    if (!answer.token) throw new Error(NO_SESSION);
    accepted();
    try {
      await signIn(answer.token, answer.profile);
    } finally {
      afterStart();
    }
  }

  async function passwordSubmit() {
    const register = currentAuthMode() === 'register';
    const email = $('#authEmail').value.trim().toLowerCase();
    const password = $('#authPassword').value;
    if (register) {
      if (password !== $('#authConfirm').value) throw new Error('Passwords do not match.');
      if (password.length < 12) throw new Error('Choose a password at least 12 characters long.');
    }
    const answer = register
      ? await request(
          '/v1/auth/password/signup',
          'POST',
          {
            email,
            password,
            displayName: $('#authName').value.trim(),
            handle: $('#signupHandle').value.trim().toLowerCase(),
          },
          false,
        )
      : await request('/v1/auth/password/login', 'POST', { email, password }, false);
    await handOff(answer, {
      accepted: () => {
        $('#authPassword').value = '';
        $('#authConfirm').value = '';
      },
      // The code's dialog takes the shared modal from the join an invite link
      // offered at start-up, so the offer comes back once the code is saved.
      afterStart: () => {
        if (!register || !answer.recoveryCode) return;
        showRecoveryCode(answer.recoveryCode, RECOVERY_CODE_INTRO, offerInvite);
      },
    });
    toast(register ? 'Account created' : 'Signed in to Velmo');
  }

  async function passkeySubmit() {
    const register = currentAuthMode() === 'register';
    const handle = passkeyHandle($('#authHandle').value);
    if (register) {
      const challenge = await request('/v1/auth/register/options', 'POST', { handle, displayName: handle }, false);
      const credential = await startRegistration({ optionsJSON: challenge.options });
      const body = { challengeId: challenge.challengeId, credential };
      await handOff(await request('/v1/auth/register/verify', 'POST', body, false));
      toast('Passkey account created. Add a backup sign-in method in your profile.');
    } else {
      const challenge = await request('/v1/auth/login/options', 'POST', { handle }, false);
      const credential = await startAuthentication({ optionsJSON: challenge.options });
      const body = { challengeId: challenge.challengeId, credential };
      await handOff(await request('/v1/auth/login/verify', 'POST', body, false));
      toast('Signed in with passkey');
    }
  }

  async function discoverSubmit() {
    const challenge = await request('/v1/auth/passkey/discover/options', 'POST', {}, false);
    const credential = await startAuthentication({ optionsJSON: challenge.options });
    const body = { challengeId: challenge.challengeId, credential };
    await handOff(await request('/v1/auth/passkey/discover/verify', 'POST', body, false));
    toast('Signed in to your existing Velmo account');
  }

  async function recoverySubmit() {
    const body = {
      email: $('#recoveryEmail').value.trim().toLowerCase(),
      recoveryCode: $('#recoveryCode').value.trim(),
      newPassword: $('#recoveryPassword').value,
    };
    const answer = await request('/v1/auth/password/recover', 'POST', body, false);
    if (!answer.recoveryCode) throw new Error('Recovery response did not contain a replacement code');
    $('#recoveryCode').value = '';
    $('#recoveryPassword').value = '';
    setAuthMode('login');
    showRecoveryCode(answer.recoveryCode, REPLACEMENT_CODE_INTRO);
    toast('Password reset. Sign in using your new password.');
  }

  $('#authForm').addEventListener('submit', (event) => {
    event.preventDefault();
    const mode = currentAuthMode();
    const progress = mode === 'register' ? 'Creating account securely…' : 'Checking your credentials…';
    runLocked($('#authSubmit'), progress, passwordSubmit, (error) => passwordErrorText(error, mode));
  });
  $('#passkeyForm').addEventListener('submit', (event) => {
    event.preventDefault();
    runLocked($('#passkeySubmit'), 'Waiting for passkey confirmation…', passkeySubmit, passkeyError);
  });
  $('#discoverPasskey').addEventListener('click', () => {
    runLocked($('#discoverPasskey'), 'Choose the passkey saved for your Velmo account…', discoverSubmit, passkeyError);
  });
  $('#recoveryForm').addEventListener('submit', (event) => {
    event.preventDefault();
    runLocked(
      $('#recoverySubmit'),
      'Checking the recovery code…',
      recoverySubmit,
      (error) => error?.message || 'Recovery failed.',
    );
  });
}
