// The identity confirmation that comes before every security change: the
// current password or a passkey buys a one-use proof, which is handed to the
// one action it was asked for and kept nowhere else.
import { securityCore } from './core.js';
import { onSubmit, whileDisabled } from './feedback.js';
import { confirmationMethods } from './panel-rules.js';

export const NO_LOCAL_METHOD = 'No local sign-in method is available for security verification';

// Fixed markup; the action's label is filled in as text.
const CONFIRM_MARKUP = `
  <div class="sec-intro">
    <span class="sec-icon" aria-hidden="true">⌁</span>
    <div><strong id="confirmAction"></strong><p>Confirm your identity before changing account security.</p></div>
  </div>
  <form id="reauthForm">
    <label class="form-label" for="reauthPwd" id="reauthPwdLabel">Current Velmo password</label>
    <input id="reauthPwd" class="live-input" type="password" autocomplete="current-password" required placeholder="Enter your current password">
    <p id="securityError" class="sec-error" role="status"></p>
    <div class="live-form-actions">
      <button type="button" class="button" id="usePasskeyVerify">Use passkey</button>
      <button type="submit" class="button primary" id="reauthSubmit">Continue</button>
    </div>
  </form>`;

async function proofByPasskey() {
  const challenge = await securityCore.request('/v1/security/reauth/passkey/options', 'POST', {});
  const credential = await securityCore.startAuthentication({ optionsJSON: challenge.options });
  const answer = await securityCore.request('/v1/security/reauth/passkey/verify', 'POST', {
    challengeId: challenge.challengeId,
    credential,
  });
  return answer.reauthToken;
}

// Opens the confirmation for `label` and resolves once it is on screen; a
// failure before that (no overview, no local method) rejects, and no dialog
// opens. Failures of the confirmation and of `action` go to its error line;
// the dialog stays until the action moves on.
export async function confirmIdentity(label, action) {
  const overview = await securityCore.request('/v1/security/overview');
  const methods = confirmationMethods(overview);
  if (!methods.password && !methods.passkey) throw new Error(NO_LOCAL_METHOD);

  securityCore.showModal("Confirm it's you", CONFIRM_MARKUP, () => {
    document.getElementById('confirmAction').textContent = String(label ?? '');
    const form = document.getElementById('reauthForm');
    const field = document.getElementById('reauthPwd');
    const passkeyButton = document.getElementById('usePasskeyVerify');
    if (!methods.password) {
      for (const id of ['reauthPwdLabel', 'reauthPwd', 'reauthSubmit']) document.getElementById(id).hidden = true;
      field.required = false;
    }
    passkeyButton.hidden = !methods.passkey;

    onSubmit(form, async () => {
      if (!methods.password) return;
      const answer = await securityCore.request('/v1/security/reauth/password', 'POST', { password: field.value });
      await action(answer.reauthToken);
    });
    passkeyButton.addEventListener('click', () =>
      whileDisabled(passkeyButton, async () => action(await proofByPasskey())),
    );
  });
}
