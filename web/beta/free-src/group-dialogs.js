// Group chat dialogs: creating a group with members by handle, the group's
// settings (name, description, picture) and its member list.
import { isStaffRole, memberHandles } from './dialog-rules.js';
import { $, el, setUserText, userText, withUserText } from './dom.js';
import { UPLOAD_TYPES } from './media-rules.js';
import { photoElement, showMedia } from './media.js';
import { closeModal, handleError, modalForm, showModal } from './modal.js';
import { listOf } from './navigation-rules.js';
import { state } from './state.js';
import { initials } from './text.js';
import { pathId } from './request.js';

const NEW_GROUP_MARKUP = `
  <p class="social-muted">Add at least one registered Velmo member. You can invite more people later.</p>
  <form id="groupForm">
    <label class="form-label" for="groupName">Group name</label>
    <input id="groupName" class="live-input" required minlength="2" maxlength="60" placeholder="Weekend Crew" autocomplete="off">
    <label class="form-label" for="groupTopic">Description</label>
    <textarea id="groupTopic" class="live-textarea" maxlength="240"></textarea>
    <label class="form-label" for="groupMembers">Member handles, separated by commas</label>
    <input id="groupMembers" class="live-input" required placeholder="@alex, @sam" autocomplete="off" autocapitalize="none" spellcheck="false">
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions"><button class="button primary" type="submit">Create group</button></div>
  </form>`;

const PICTURE_TYPES = UPLOAD_TYPES.join(',');

const GROUP_SETTINGS_MARKUP = `
  <p class="social-muted">Customize your private group. Only its members can load the picture.</p>
  <div class="velmo-group-head">
    <span id="groupPicturePreview" class="velmo-group-photo"></span>
    <div><strong id="groupHeadName"></strong><small>Group picture · animated GIFs supported</small></div>
  </div>
  <form id="groupSettingsForm">
    <label class="form-label" for="editGroupName">Group name</label>
    <input id="editGroupName" class="live-input" required maxlength="60" autocomplete="off">
    <label class="form-label" for="editGroupTopic">Description</label>
    <textarea id="editGroupTopic" class="live-textarea" maxlength="240"></textarea>
    <label class="form-label" for="groupAvatarUpload">Group picture or GIF (256 KiB max)</label>
    <input id="groupAvatarUpload" class="live-input" type="file" accept="${PICTURE_TYPES}">
    <p class="warn-small">Large GIFs are not supported on the free beta. Use a compressed, lightweight animation.</p>
    <p id="modalError" class="live-modal-error"></p>
    <div class="live-form-actions">
      <button id="groupMembersBtn" class="button" type="button">Members</button>
      <button id="addGroupMember" class="button" type="button">Invite</button>
      <button id="deleteGroupPic" class="button" type="button">Remove picture</button>
      <button id="saveGroup" class="button primary" type="submit">Save changes</button>
    </div>
  </form>`;

// Everything but "Members" is for the group's owners and administrators.
const STAFF_CONTROLS = ['#editGroupName', '#editGroupTopic', '#groupAvatarUpload', '#addGroupMember', '#deleteGroupPic', '#saveGroup'];

const MEMBERS_MARKUP = '<div id="peopleList" class="live-people"></div>';

export function createGroupDialogs(core) {
  async function create() {
    const handles = memberHandles($('#groupMembers').value);
    const answer = await core.request('/v1/groups', 'POST', {
      name: $('#groupName').value.trim(),
      topic: $('#groupTopic').value.trim(),
      members: handles,
    });
    await core.refreshNavigation();
    closeModal();
    const opening = core.openDirectRoom(answer.group);
    core.toast(`Group created with ${handles.length} invited member(s)`);
    await opening;
  }

  function makeGroup() {
    showModal('New group chat', NEW_GROUP_MARKUP, () => {
      $('#groupForm').addEventListener('submit', (event) => modalForm(event, create));
    });
  }

  async function showMembers(group) {
    const answer = await core.request(`/v1/groups/${pathId(group.id)}/members`);
    showModal('Group members', MEMBERS_MARKUP, () => {
      $('#peopleList').replaceChildren(
        ...listOf(answer.members).map((member) => {
          const row = el('div', 'live-person');
          const line = userText('span');
          line.append(withUserText`${member.display_name} ( @${member.handle} ) · ${member.role}`);
          row.append(photoElement('user', member.id, 'avatar', member.avatar_rev, member.display_name), line);
          return row;
        }),
      );
    });
  }

  // The navigation reload also puts the group's reloaded record in place of
  // the open room, so the header shows the change at once.
  async function afterChange(message) {
    await core.refreshNavigation();
    closeModal();
    core.render();
    core.toast(message);
  }

  async function removePicture(group) {
    if (!window.confirm('Remove this group picture for all members?')) return;
    await core.deleteMedia('group', group.id, 'avatar');
    await afterChange('Group picture removed');
  }

  async function save(group) {
    const file = $('#groupAvatarUpload').files[0] || null;
    await core.request(`/v1/groups/${pathId(group.id)}`, 'PATCH', {
      name: $('#editGroupName').value.trim(),
      topic: $('#editGroupTopic').value.trim(),
    });
    if (file) await core.uploadMedia('group', group.id, 'avatar', file);
    await afterChange(file ? 'Group picture synced to all members' : 'Group updated');
  }

  function groupDialog() {
    const group = state.room;
    if (group?.type !== 'group') return;
    showModal('Group settings', GROUP_SETTINGS_MARKUP, () => {
      const preview = $('#groupPicturePreview');
      preview.textContent = initials(group.name);
      showMedia(preview, 'group', group.id, 'avatar', group.avatar_rev);
      setUserText($('#groupHeadName'), group.name);
      $('#editGroupName').value = group.name ?? '';
      $('#editGroupTopic').value = group.topic ?? '';
      const staff = isStaffRole(group.role);
      for (const selector of STAFF_CONTROLS) $(selector).disabled = !staff;

      $('#groupMembersBtn').addEventListener('click', () => showMembers(group).catch(handleError));
      $('#addGroupMember').addEventListener('click', () => core.inviteDialog());
      $('#deleteGroupPic').addEventListener('click', () => removePicture(group).catch(handleError));
      $('#groupSettingsForm').addEventListener('submit', (event) => modalForm(event, () => save(group)));
    });
  }

  return { makeGroup, groupDialog };
}
