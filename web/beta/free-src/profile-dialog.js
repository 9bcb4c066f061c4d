// The core's own profile form (name, about, status, avatar and banner), used
// only while Profile Studio is not loaded.
import { $ } from './dom.js';
import { callModule, hasModule } from './hooks.js';
import { UPLOAD_TYPES } from './media-rules.js';
import { closeModal, handleError, modalForm, showModal } from './modal.js';
import { profileCard } from './profile-card.js';
import { state } from './state.js';

const PICTURE_TYPES = UPLOAD_TYPES.join(',');

const PROFILE_MARKUP = `
  <p class="social-muted">Set your picture and animated banner. Other signed-in Velmo members will see your updates.</p>
  <div id="myProfilePreview"></div>
  <form id="profileForm">
    <label class="form-label" for="profileDisplayName">Display name</label>
    <input id="profileDisplayName" class="live-input" required maxlength="48" autocomplete="nickname">
    <label class="form-label" for="profileAbout">About me</label>
    <textarea id="profileAbout" class="live-textarea" maxlength="300"></textarea>
    <label class="form-label" for="profileStatus">Status</label>
    <select id="profileStatus" class="live-select">
      <option value="available">Available</option>
      <option value="busy">Busy</option>
      <option value="away">Away</option>
      <option value="invisible">Invisible</option>
    </select>
    <div class="velmo-profile-upload">
      <label class="form-label" for="profileAvatarUpload">Avatar or GIF</label>
      <input id="profileAvatarUpload" type="file" accept="${PICTURE_TYPES}">
      <span class="warn-small">256 KiB max</span>
      <label class="form-label" for="profileBannerUpload">Banner or GIF</label>
      <input id="profileBannerUpload" type="file" accept="${PICTURE_TYPES}">
      <span class="warn-small">800 KiB max</span>
    </div>
    <p class="warn-small">PNG, JPG, WebP and animated GIFs. Images are visible to other signed-in members. Use a smaller GIF if your upload is rejected.</p>
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions">
      <button id="removeAvatar" class="button" type="button">Remove avatar</button>
      <button id="removeBanner" class="button" type="button">Remove banner</button>
      <button id="enablePassword" class="button" type="button"></button>
      <button id="backupFromProfile" class="button" type="button">Add passkey</button>
      <button class="button primary" type="submit">Save profile</button>
    </div>
  </form>`;

const PICTURES = [
  { variant: 'avatar', input: '#profileAvatarUpload', remove: '#removeAvatar', label: 'avatar', done: 'Avatar removed' },
  { variant: 'banner', input: '#profileBannerUpload', remove: '#removeBanner', label: 'banner', done: 'Banner removed' },
];

export function createProfileDialog(core) {
  const showPreview = () => $('#myProfilePreview')?.replaceChildren(profileCard(state.me));

  // The crop editor comes with the chat tools; without them a picture is
  // uploaded as chosen.
  const prepared = (file, variant) =>
    hasModule('VelmoFeatures', 'cropFile') ? window.VelmoFeatures.cropFile(file, variant) : file;

  async function save() {
    await core.request('/v1/profile', 'PATCH', {
      displayName: $('#profileDisplayName').value,
      about: $('#profileAbout').value,
      status: $('#profileStatus').value,
    });
    let uploaded = false;
    for (const picture of PICTURES) {
      const file = $(picture.input).files[0];
      if (!file) continue;
      await core.uploadMedia('user', state.me.id, picture.variant, await prepared(file, picture.variant));
      uploaded = true;
    }
    await core.refreshProfile();
    closeModal();
    core.render();
    await core.loadMessages(true);
    callModule('VelmoSettings', 'profileSaved');
    core.toast(uploaded ? 'Profile pictures synced across devices' : 'Profile saved');
  }

  async function removePicture(picture) {
    if (!window.confirm(`Remove your ${picture.label} from all devices?`)) return;
    await core.deleteMedia('user', state.me.id, picture.variant);
    await core.refreshProfile();
    showPreview();
    core.renderNav();
    core.toast(picture.done);
  }

  function fill() {
    const me = state.me;
    showPreview();
    $('#profileDisplayName').value = me.display_name ?? '';
    $('#profileAbout').value = me.about ?? '';
    $('#profileStatus').value = me.status ?? 'available';
    const enable = $('#enablePassword');
    enable.textContent = me.password_enabled ? 'Email login enabled' : 'Enable email login';
    enable.disabled = me.password_enabled === true;
    enable.addEventListener('click', () => core.enablePasswordDialog());
    $('#backupFromProfile').addEventListener('click', () => core.addBackupPasskey());
    for (const picture of PICTURES) {
      $(picture.remove).addEventListener('click', () => removePicture(picture).catch(handleError));
    }
    $('#profileForm').addEventListener('submit', (event) => modalForm(event, save));
  }

  function profileDialog() {
    if (hasModule('VelmoProfileStudio', 'open')) {
      window.VelmoProfileStudio.open();
      return;
    }
    if (!state.me) return;
    showModal('Your Velmo profile', PROFILE_MARKUP, fill);
  }

  return { profileDialog };
}
