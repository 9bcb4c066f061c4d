// Entry of the core bundle: builds the core's services, binds them to the page
// skeleton, publishes window.VelmoConnected and starts the session restore.
import { startAuthentication, startRegistration } from '@simplewebauthn/browser';
import { bindAccountRow } from './account-row.js';
import { bindAuthFlows } from './auth-flows.js';
import { bindAuthScreen, createAuthScreen } from './auth-screen.js';
import { BACKEND_URL } from './config.js';
import { $ } from './dom.js';
import { createMediaUploads, getMediaBlob } from './media.js';
import { bindModalDismissal, closeModal, showModal } from './modal.js';
import { createNavigation, renderIdentity } from './navigation.js';
import { createMemberProfile } from './profile-card.js';
import { showRecoveryCode } from './recovery-code.js';
import { createRequest } from './request.js';
import { createSession } from './session.js';
import { getState, setMe, state } from './state.js';
import { createSync } from './sync.js';
import { applyStoredTheme, toggleTheme } from './theme.js';
import { toast } from './toast.js';

let session = null;
const request = createRequest({
  baseUrl: BACKEND_URL,
  getToken: () => state.token,
  onUnauthorized: () => session.expire(),
});
const refreshNavigation = createNavigation(request);
const sync = createSync({
  isSignedIn: () => state.me !== null,
  isHidden: () => document.visibilityState === 'hidden',
  conversationOpen: () => state.room !== null,
  liveConnected: () => typeof window.VelmoLive?.connected === 'function' && Boolean(window.VelmoLive.connected()),
  // A conversation can only be open once the conversation view has published
  // its message load on the core object.
  reloadMessages: () => window.VelmoConnected.loadMessages(false),
  reloadNavigation: () => refreshNavigation(false),
});
const authScreen = createAuthScreen({ stopSync: sync.stop });
session = createSession({ request, refreshNavigation, sync, authScreen });
const { uploadMedia, deleteMedia } = createMediaUploads(request);

async function refreshProfile() {
  const answer = await request('/v1/me');
  setMe(answer.profile);
  renderIdentity();
  return state.me;
}

session.loadToken();
applyStoredTheme();
$('#themeBtn')?.addEventListener('click', toggleTheme);
bindAuthScreen({ toggleTheme });
bindAuthFlows({ request, signIn: session.signIn });
for (const id of ['#signOutBtn', '#signOutDetails']) $(id)?.addEventListener('click', session.signOut);
bindAccountRow();
bindModalDismissal();

// Member order is part of the page's contract; members of the navigation,
// conversation view and core dialogs take their places as those parts land.
window.VelmoConnected = {
  request,
  getState,
  showMemberProfile: createMemberProfile(request),
  refreshNavigation,
  getMediaBlob,
  uploadMedia,
  deleteMedia,
  getAuthToken: () => state.token,
  toast,
  showModal,
  closeModal,
  startAuthentication,
  startRegistration,
  showRecoveryCode,
  refreshProfile,
  acceptSession: session.acceptSession,
};

session.initialize();
