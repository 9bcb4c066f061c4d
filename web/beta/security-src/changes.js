// The security changes. Each asks the browser's yes/no question where it has
// one, then the identity confirmation, then makes its one call with the proof
// that confirmation gave; the step after success closes the round.
import { confirmIdentity } from './confirm.js';
import { securityCore } from './core.js';
import { googleLaunch } from './google.js';
import { onSubmit, reported } from './feedback.js';
import { openSecurity, redrawShownPanel } from './panel.js';
import { showEnabledLoginCode } from '../free-src/enabled-login-code.js';
import { pathId } from '../free-src/request.js';

const ROTATE_UNCONFIRMED = 'Velmo could not confirm the recovery code was replaced';
const MISMATCH = 'Passwords do not match.';

const request = (path, method, body) => securityCore.request(path, method, body);

// A change from the panel: the prompt (cancel stops everything), then the
// confirmation; failures before the dialog opens are reported as well.
function confirmed(prompt, label, action) {
  if (prompt && !window.confirm(prompt)) return Promise.resolve();
  return reported(() => confirmIdentity(label, action));
}

// Shows the panel again after a change, with its toast.
async function doneWith(text) {
  securityCore.toast(text);
  await openSecurity();
}

const SETUP_PASSWORD_MARKUP = `
  <p class="social-muted">Your existing Velmo profile will stay the same. Keep the new recovery code somewhere safe.</p>
  <form id="setupPasswordForm">
    <label class="form-label" for="newAccountEmail">Email</label>
    <input id="newAccountEmail" class="live-input" type="email" required maxlength="254" autocomplete="email">
    <label class="form-label" for="newAccountPassword">New password (12 or more characters)</label>
    <input id="newAccountPassword" class="live-input" type="password" required minlength="12" maxlength="128" autocomplete="new-password">
    <label class="form-label" for="newAccountConfirm">Confirm password</label>
    <input id="newAccountConfirm" class="live-input" type="password" required minlength="12" maxlength="128" autocomplete="new-password">
    <p id="securityError" class="sec-error" role="status"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Continue</button></div>
  </form>`;

const CHANGE_PASSWORD_MARKUP = `
  <p class="social-muted">Choose a new password. Other sessions will be signed out and a replacement recovery code will be issued.</p>
  <form id="changePasswordForm">
    <label class="form-label" for="changePasswordValue">New password (at least 12 characters)</label>
    <input id="changePasswordValue" class="live-input" type="password" required minlength="12" maxlength="128" autocomplete="new-password">
    <label class="form-label" for="changePasswordConfirm">Confirm new password</label>
    <input id="changePasswordConfirm" class="live-input" type="password" required minlength="12" maxlength="128" autocomplete="new-password">
    <p id="securityError" class="sec-error" role="status"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Continue</button></div>
  </form>`;

const CHANGE_EMAIL_MARKUP = `
  <p class="social-muted">Changing this address does not verify ownership. Email verification will be added before a public launch.</p>
  <form id="changeEmailForm">
    <label class="form-label" for="changeEmailValue">Email address</label>
    <input id="changeEmailValue" class="live-input" type="email" required maxlength="254" autocomplete="email">
    <p id="securityError" class="sec-error" role="status"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Continue</button></div>
  </form>`;

const valueOf = (id) => document.getElementById(id).value;

function matchingPasswords(firstId, secondId) {
  const password = valueOf(firstId);
  if (password !== valueOf(secondId)) throw new Error(MISMATCH);
  return password;
}

export function openSetupPassword() {
  securityCore.showModal('Add email and password', SETUP_PASSWORD_MARKUP, () => {
    onSubmit(document.getElementById('setupPasswordForm'), async () => {
      // Typed as the user wrote it; the backend keeps addresses lower-cased.
      const email = valueOf('newAccountEmail').trim();
      const password = matchingPasswords('newAccountPassword', 'newAccountConfirm');
      await confirmIdentity('Add email and password', async (reauthToken) => {
        const answer = await request('/v1/auth/password/enable', 'POST', { email, password, reauthToken });
        await showEnabledLoginCode(
          securityCore,
          answer,
          'Email/password sign-in now works alongside your passkey. Save this recovery code.',
          redrawShownPanel,
        );
      });
    });
  });
}

function openChangePassword() {
  securityCore.showModal('Change password', CHANGE_PASSWORD_MARKUP, () => {
    onSubmit(document.getElementById('changePasswordForm'), async () => {
      const newPassword = matchingPasswords('changePasswordValue', 'changePasswordConfirm');
      await confirmIdentity('Change your password', async (reauthToken) => {
        const answer = await request('/v1/security/password/change', 'POST', { newPassword, reauthToken });
        securityCore.showRecoveryCode(
          answer.recoveryCode,
          'Your password changed. Other sessions were signed out. This is your replacement recovery code.',
        );
      });
    });
  });
}

function openChangeEmail(current) {
  securityCore.showModal('Change sign-in email', CHANGE_EMAIL_MARKUP, () => {
    const field = document.getElementById('changeEmailValue');
    field.value = String(current ?? '');
    onSubmit(document.getElementById('changeEmailForm'), async () => {
      const email = field.value.trim();
      await confirmIdentity('Change sign-in email', async (reauthToken) => {
        await request('/v1/security/email/change', 'POST', { email, reauthToken });
        await securityCore.refreshProfile();
        await doneWith('Sign-in email updated');
      });
    });
  });
}

export function addPasskey() {
  return confirmed(null, 'Add a new passkey', async (reauthToken) => {
    const challenge = await request('/v1/auth/passkey/options', 'POST', { reauthToken });
    const credential = await securityCore.startRegistration({ optionsJSON: challenge.options });
    await request('/v1/auth/passkey/verify', 'POST', { challengeId: challenge.challengeId, credential });
    await doneWith('Passkey added to your account');
  });
}

const replaceCode = () =>
  confirmed(
    'Replace your Velmo recovery code? Your old code will stop working immediately.',
    'Replace your recovery code',
    async (reauthToken) => {
      const answer = await request('/v1/security/recovery/rotate', 'POST', { reauthToken });
      if (!answer.recoveryCode || answer.oldCodeRevoked !== true) throw new Error(ROTATE_UNCONFIRMED);
      securityCore.showRecoveryCode(answer.recoveryCode, 'Your old recovery code is no longer valid. Save this new code before closing.');
    },
  );

const removePasskey = (passkey) =>
  confirmed(`Remove ${String(passkey.label ?? '')} from this Velmo account?`, 'Remove passkey', async (reauthToken) => {
    await request(`/v1/security/passkeys/${pathId(passkey.id)}`, 'DELETE', { reauthToken });
    await doneWith('Passkey removed');
  });

const signOutSession = (session) =>
  confirmed('Sign out this Velmo session?', 'Sign out a device', async (reauthToken) => {
    await request(`/v1/security/sessions/${pathId(session.id)}`, 'DELETE', { reauthToken });
    await doneWith('Device signed out');
  });

const signOutOthers = () =>
  confirmed('Sign out all other Velmo sessions?', 'Sign out other devices', async (reauthToken) => {
    await request('/v1/security/sessions/revoke-others', 'POST', { reauthToken });
    await doneWith('Other sessions signed out');
  });

const connectGoogle = () =>
  confirmed(null, 'Connect your Google account', (reauthToken) => googleLaunch('link', reauthToken));

const disconnectGoogle = () =>
  confirmed('Disconnect Google? Your Velmo profile and messages will remain.', 'Disconnect Google', async (reauthToken) => {
    await request('/v1/security/google/unlink', 'POST', { reauthToken });
    await doneWith('Google account disconnected');
  });

// The panel's buttons, by the action names of its model.
export const ACTIONS = {
  addPassword: openSetupPassword,
  changePassword: openChangePassword,
  changeEmail: openChangeEmail,
  addPasskey,
  removePasskey,
  connectGoogle,
  disconnectGoogle,
  signOutSession,
  signOutOthers,
  replaceCode,
};
