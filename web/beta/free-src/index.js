// Entry of the core bundle: builds the core's services, binds them to the page
// skeleton, publishes window.VelmoConnected and starts the session restore.
import { startAuthentication, startRegistration } from '@simplewebauthn/browser';
import { bindAccountRow } from './account-row.js';
import { bindAuthFlows } from './auth-flows.js';
import { bindAuthScreen, createAuthScreen } from './auth-screen.js';
import { createChannelDialog } from './channel-dialog.js';
import { bindComposer } from './composer.js';
import { BACKEND_URL } from './config.js';
import { followVoiceView } from './conversation-header.js';
import { createConversation } from './conversation.js';
import { $ } from './dom.js';
import { createGroupDialogs } from './group-dialogs.js';
import { createInviteDialog } from './invite-dialog.js';
import { createLookupDialog } from './lookup-dialog.js';
import { createMediaUploads, getMediaBlob } from './media.js';
import { createMessageDialogs } from './message-dialogs.js';
import { bindModalDismissal, closeModal, showModal } from './modal.js';
import { renderIdentity } from './navigation-view.js';
import { createNavigation } from './navigation.js';
import { bindPageControls } from './page-bindings.js';
import { createMemberProfile } from './profile-card.js';
import { createProfileDialog } from './profile-dialog.js';
import { showRecoveryCode } from './recovery-code.js';
import { createRequest, pathId } from './request.js';
import { createSession } from './session.js';
import { createSignInFallbacks } from './sign-in-fallbacks.js';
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
const { uploadMedia, deleteMedia } = createMediaUploads(request);

async function refreshProfile() {
  const answer = await request('/v1/me');
  setMe(answer.profile);
  renderIdentity();
  return state.me;
}

// The core's internal services. Navigation, the conversation view and the
// dialogs call each other through it; each reads the members it needs when
// it runs, so the order in which they are added here does not matter.
const core = {
  request,
  toast,
  uploadMedia,
  deleteMedia,
  refreshProfile,
  showMemberProfile: createMemberProfile(request),
};
Object.assign(
  core,
  createNavigation(core),
  createConversation(core),
  createChannelDialog(core),
  createGroupDialogs(core),
  createInviteDialog(core),
  createMessageDialogs(core),
  createLookupDialog(core),
  createProfileDialog(core),
  createSignInFallbacks(core),
);

const sync = createSync({
  isSignedIn: () => state.me !== null,
  isHidden: () => document.visibilityState === 'hidden',
  conversationOpen: () => state.room !== null,
  liveConnected: () => typeof window.VelmoLive?.connected === 'function' && Boolean(window.VelmoLive.connected()),
  reloadMessages: () => core.loadMessages(false),
  reloadNavigation: () => core.refreshNavigation(false),
});
const authScreen = createAuthScreen({ stopSync: sync.stop });
session = createSession({ request, refreshNavigation: core.refreshNavigation, render: core.render, sync, authScreen });

session.loadToken();
applyStoredTheme();
$('#themeBtn')?.addEventListener('click', toggleTheme);
bindAuthScreen({ toggleTheme });
bindAuthFlows({ request, signIn: session.signIn });
for (const id of ['#signOutBtn', '#signOutDetails']) $(id)?.addEventListener('click', session.signOut);
bindAccountRow(() => core.profileDialog());
bindPageControls(core);
bindComposer(core);
bindModalDismissal();
followVoiceView();

// Member order is part of the page's contract.
const connected = {
  request,
  getState,
  openDirectRoom: core.openDirectRoom,
  openProfileEditor: () => core.profileDialog(),
  goHome: () => core.goHome(),
  showMemberProfile: core.showMemberProfile,
  chooseSpace: core.chooseSpace,
  makeChannel: () => core.makeChannel(),
  inviteDialog: () => core.inviteDialog(),
  refreshNavigation: core.refreshNavigation,
  loadMessages: core.loadMessages,
  renderFeed: () => core.renderFeed(),
  getMediaBlob,
  uploadMedia,
  deleteMedia,
  getAuthToken: () => state.token,
  refreshMessages: core.refreshMessages,
  toast,
  showModal,
  closeModal,
  startAuthentication,
  startRegistration,
  showRecoveryCode,
  refreshProfile,
  acceptSession: session.acceptSession,
};
// Plain (unbundled) scripts fetch files and open live sockets on the same
// backend; they read its address, and the one way an id enters a path, here
// instead of repeating them. Both stay out of the object's listed members.
Object.defineProperty(connected, 'backendUrl', { value: BACKEND_URL, enumerable: false });
Object.defineProperty(connected, 'pathId', { value: pathId, enumerable: false });
window.VelmoConnected = connected;

session.initialize();
