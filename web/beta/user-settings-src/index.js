// Entry of the settings script: publishes window.VelmoSettings and binds the
// page controls it takes over.
import { me, toast, failureText } from './core.js';
import { bindKeyboard, close, embed, isOpen, open, render, shownSection } from './dialog.js';
import { stopPreview } from './devices.js';
import { load, loadedForSignedIn, reset, save, timeOptions } from './prefs.js';

function openLogged(section) {
  return open(section).catch((error) => toast(failureText(error)));
}

// The account row's settings button may also be bound by the friends
// module, before or after this script. One capturing listener takes every
// click on it first and stops it, so one click opens the dialog once.
document.addEventListener(
  'click',
  (event) => {
    const target = event.target instanceof Element ? event.target.closest('#velmoSettings') : null;
    if (!target) return;
    event.stopImmediatePropagation();
    event.preventDefault();
    openLogged();
  },
  true,
);

// #editProfileBtn needs no binding here: the core's own handler already hands
// over to Profile Studio whenever that is loaded, and a second listener would
// open it twice.

for (const id of ['accountBtn', 'securityMobileBtn']) {
  const node = document.getElementById(id);
  if (node) node.hidden = true;
}

// The core's theme toggle has flipped the body's theme by the time this
// runs; the record follows only when it is the signed-in user's.
document.addEventListener('click', (event) => {
  if (!(event.target instanceof Element) || !event.target.closest('#themeBtn')) return;
  if (!loadedForSignedIn()) return;
  save({ theme: document.body.dataset.theme === 'dark' ? 'dark' : 'light' }).catch(() => {});
});

bindKeyboard();

window.VelmoSettings = {
  open: (section = 'account') => openLogged(section),
  close,
  embed,
  onLogin: () => load().catch(() => {}),
  onLogout() {
    stopPreview();
    close();
    reset();
  },
  profileSaved() {
    if (isOpen() && shownSection() === 'profiles') render('profiles').catch((error) => toast(failureText(error)));
  },
  timeOptions,
};

// A session the core ends on a 401 runs no logout hook; the dialog and the
// record must still not outlive the account.
document.addEventListener('velmo:session', (event) => {
  if (event.detail?.signedIn === false) window.VelmoSettings.onLogout();
});

// Signed in before this script ran: the core's login hook missed it.
if (me()) load().catch(() => {});
