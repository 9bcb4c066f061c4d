// Desktop integration of the client page: only when the page is served by the desktop
// host (its asset origin), it marks the page as desktop, hides the passkey controls
// (passkeys belong to the website's origin) and explains how to sign in here.
(() => {
  'use strict';
  // The host's asset origin on Linux and on Windows; velmo.config.json's
  // assetOrigin and windowsAssetOrigin hold the same texts.
  const DESKTOP_ORIGINS = ['velmo://localhost', 'http://velmo.localhost'];
  if (!DESKTOP_ORIGINS.includes(window.location.origin)) return;

  const PASSKEY_TOAST = 'Manage Velmo passkeys on the website. Desktop login uses email and password.';
  const NOTE_TEXT =
    'Desktop sign-in uses email and password. If you created a passkey-only account, open Velmo in your browser ' +
    'and enable email login from Edit profile first.';

  document.documentElement.classList.add('velmo-native-desktop');
  window.VelmoNativeDesktop = true;

  const style = document.createElement('style');
  style.textContent = [
    '.velmo-native-desktop #passkeyTab,',
    '.velmo-native-desktop #backupPasskeyBtn,',
    '.velmo-native-desktop #backupFromProfile { display: none !important; }',
    '.velmo-native-auth-note { margin: 10px 0 18px; color: var(--muted, #9fa7b8); font-size: 12px; line-height: 1.5; }',
  ].join('\n');
  document.head.appendChild(style);

  // A hidden control can still be clicked by script; enrolment must never start here.
  document.addEventListener(
    'click',
    (event) => {
      const target = event.target;
      if (!(target instanceof Element) || !target.closest('#backupFromProfile')) return;
      event.stopImmediatePropagation();
      event.preventDefault();
      const core = window.VelmoConnected;
      if (core && typeof core.toast === 'function') core.toast(PASSKEY_TOAST);
    },
    true,
  );

  function addSignInNote() {
    const tabs = document.querySelector('.velmo-login-tabs');
    if (tabs) {
      const note = document.createElement('p');
      note.className = 'velmo-native-auth-note';
      note.textContent = NOTE_TEXT;
      tabs.after(note);
    }
    const backup = document.getElementById('backupPasskeyBtn');
    if (backup) backup.hidden = true;
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', addSignInNote, { once: true });
  } else {
    addSignInNote();
  }
})();
