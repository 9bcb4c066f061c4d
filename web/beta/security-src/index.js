// Entry of the account security script (security-ui.js): publishes
// window.VelmoSecurity, keeps its working names as page globals for the
// scripts that call them directly, binds the security buttons and runs the
// Google status check and return handling once at load.
import { addPasskey, openSetupPassword } from './changes.js';
import { confirmIdentity } from './confirm.js';
import { bindGoogleSignIn, checkGoogleStatus, googleLaunch, handleGoogleRedirect } from './google.js';
import { openSecurity } from './panel.js';

window.VelmoSecurity = { openSecurity, openSetupPassword, addPasskey, checkGoogleStatus, confirmIdentity };
Object.assign(window, { openSecurity, openSetupPassword, addPasskey, checkGoogleStatus, confirmIdentity, googleLaunch, handleGoogleRedirect });

for (const id of ['securityBtn', 'securityMobileBtn']) document.getElementById(id)?.addEventListener('click', () => openSecurity());
bindGoogleSignIn();
checkGoogleStatus();
handleGoogleRedirect();
