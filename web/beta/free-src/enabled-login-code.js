// The end of turning on e-mail login, shared by the core's own form and the
// security panel's: the profile is reloaded so the page shows the new
// sign-in, then the recovery code the backend issued is shown. That code has
// already replaced the person's old one, so nothing that fails after it may
// keep it from them: a reload that fails is told in a toast over the code.
const NO_CODE = 'Setup did not return a recovery code';
const PROFILE_NOT_RELOADED = 'Email login is on, but your profile could not be reloaded. Reload the page to see it.';

// `core` gives refreshProfile, showRecoveryCode and toast.
export async function showEnabledLoginCode(core, answer, intro, onClose) {
  let reloaded = true;
  try {
    await core.refreshProfile();
  } catch {
    reloaded = false;
  }
  if (!answer?.recoveryCode) throw new Error(NO_CODE);
  core.showRecoveryCode(answer.recoveryCode, intro, onClose);
  if (!reloaded) core.toast(PROFILE_NOT_RELOADED);
}
