// Entry of the account security script (security-ui.js): publishes
// window.VelmoSecurity, keeps its working names as page globals for the
// scripts that call them directly, binds the security buttons and runs the
// Google status check and return handling once at load. It also hands the
// panel its button actions (the changes), so neither imports the other.
import { ACTIONS, addPasskey, openSetupPassword } from './changes.js';
import { confirmIdentity } from './confirm.js';
import { bindGoogleSignIn, checkGoogleStatus, googleLaunch, handleGoogleRedirect } from './google.js';
import { openSecurity, usePanelActions } from './panel.js';

usePanelActions(ACTIONS);
window.VelmoSecurity = { openSecurity, openSetupPassword, addPasskey, checkGoogleStatus, confirmIdentity };
Object.assign(window, { openSecurity, openSetupPassword, addPasskey, checkGoogleStatus, confirmIdentity, googleLaunch, handleGoogleRedirect });

for (const id of ['securityBtn', 'securityMobileBtn']) document.getElementById(id)?.addEventListener('click', () => openSecurity());
bindGoogleSignIn();
checkGoogleStatus();
handleGoogleRedirect();
