// The one-time recovery code dialog. The code is shown once and kept nowhere.
import { $, setUserText } from './dom.js';
import { closeModal, showModal } from './modal.js';
import { toast } from './toast.js';

const RECOVERY_MARKUP = `
  <p class="social-muted" id="recoveryIntro"></p>
  <div class="velmo-recovery-code" id="recoveryCodeValue"></div>
  <p class="velmo-auth-warning">This code is shown only once. Save it in your password manager or another safe place. Email recovery links are not available yet.</p>
  <div class="live-form-actions">
    <button type="button" class="button" id="copyRecoveryCode">Copy code</button>
    <button type="button" class="button primary" id="savedRecoveryCode">I saved it</button>
  </div>`;

// `onClose` runs once the dialog is closed, whichever way.
export function showRecoveryCode(code, intro, onClose) {
  showModal('Save your recovery code', RECOVERY_MARKUP, () => {
    $('#recoveryIntro').textContent = intro || 'This is your one-time account recovery code.';
    setUserText($('#recoveryCodeValue'), code);
    $('#copyRecoveryCode').addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(String(code));
        toast('Recovery code copied');
      } catch {
        toast('Select and copy the code manually');
      }
    });
    $('#savedRecoveryCode').addEventListener('click', closeModal);
  }, onClose);
}
