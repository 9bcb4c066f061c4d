// The core's simple forms for adding e-mail login and a backup passkey, used
// only while the security module does not offer them. They send no
// re-authentication proof, so a backend that asks for one refuses them, and
// the user sees that refusal.
import { startRegistration } from '@simplewebauthn/browser';
import { EXAMPLE_EMAIL } from './auth-texts.js';
import { $ } from './dom.js';
import { showEnabledLoginCode } from './enabled-login-code.js';
import { hasModule } from './hooks.js';
import { closeModal, modalForm, showModal } from './modal.js';
import { showRecoveryCode } from './recovery-code.js';

const ENABLE_PASSWORD_MARKUP = `
  <p class="social-muted">Keep your existing passkey account and add email/password sign-in. Email delivery is not yet configured, so save the recovery code generated after setup.</p>
  <form id="enablePasswordForm">
    <label class="form-label" for="enableEmail">Email address</label>
    <input id="enableEmail" class="live-input" type="email" required maxlength="254" placeholder="${EXAMPLE_EMAIL}" autocomplete="email">
    <label class="form-label" for="enableSecret">Password (at least 12 characters)</label>
    <input id="enableSecret" class="live-input" type="password" required minlength="12" maxlength="128" autocomplete="new-password">
    <label class="form-label" for="enableSecret2">Confirm password</label>
    <input id="enableSecret2" class="live-input" type="password" required minlength="12" maxlength="128" autocomplete="new-password">
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Enable email login</button></div>
  </form>`;

const ENABLED_INTRO = 'Email/password sign-in is now active for your existing Velmo account.';

export function createSignInFallbacks(core) {
  async function enablePassword() {
    const password = $('#enableSecret').value;
    if (password !== $('#enableSecret2').value) throw new Error("Passwords don't match");
    const email = $('#enableEmail').value.trim().toLowerCase();
    const answer = await core.request('/v1/auth/password/enable', 'POST', { email, password });
    await showEnabledLoginCode({ refreshProfile: core.refreshProfile, showRecoveryCode, toast: core.toast }, answer, ENABLED_INTRO);
  }

  function enablePasswordDialog() {
    if (hasModule('VelmoSecurity', 'openSetupPassword')) {
      window.VelmoSecurity.openSetupPassword();
      return;
    }
    showModal('Add email and password', ENABLE_PASSWORD_MARKUP, () => {
      $('#enablePasswordForm').addEventListener('submit', (event) => modalForm(event, enablePassword));
    });
  }

  async function addBackupPasskey() {
    if (hasModule('VelmoSecurity', 'addPasskey')) {
      window.VelmoSecurity.addPasskey();
      return;
    }
    try {
      const challenge = await core.request('/v1/auth/passkey/options', 'POST', {});
      const credential = await startRegistration({ optionsJSON: challenge.options });
      await core.request('/v1/auth/passkey/verify', 'POST', { challengeId: challenge.challengeId, credential });
      closeModal();
      core.toast('Backup passkey added to your Velmo account');
    } catch (error) {
      core.toast(error?.message || 'Unable to create backup passkey');
    }
  }

  return { enablePasswordDialog, addBackupPasskey };
}
