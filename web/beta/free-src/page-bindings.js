// The rail, sidebar and top-bar controls of the page skeleton, bound once
// when the core loads.
import { $ } from './dom.js';
import { hasModule } from './hooks.js';
import { state } from './state.js';

function on(selector, handler) {
  $(selector)?.addEventListener('click', handler);
}

export function bindPageControls(core) {
  on('#menuBtn', () => $('#liveSidebar')?.classList.toggle('open'));
  on('#homeNav', () => core.goHome());
  // Server creation belongs to the servers module, which the page always loads.
  on('#addSpace', () => window.VelmoServers.open());
  on('#newGroup', () => core.makeGroup());
  on('#newChannel', () => core.makeChannel());
  on('#spaceMenu', (event) => {
    if (!state.space) core.toast('Choose a workspace to see its settings');
    else if (hasModule('VelmoFeatures', 'spaceMenu')) window.VelmoFeatures.spaceMenu(event, state.space);
    else core.inviteDialog();
  });
  on('#inviteBtn', () => core.inviteDialog());
  on('#searchMembers', () => core.lookupDialog());
  on('#editGroupBtn', () => core.groupDialog());
  on('#voiceInfo', () => core.toast('Voice will be added after live messaging is verified'));
  on('#editProfileBtn', () => core.profileDialog());
  on('#backupPasskeyBtn', () => core.addBackupPasskey());
}
