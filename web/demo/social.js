// The prototype's local profile and group chats: a profile with picture and
// banner, group chats with a picture, all kept in this browser (local storage
// for the records, IndexedDB for the pictures) and never sent anywhere.
(function () {
  'use strict';
  var core = window.VelmoCore;
  if (!core) {
    console.warn('Velmo social needs VelmoCore');
    return;
  }

  var PROFILE_KEY = 'velmo-profile-v2';
  var GROUPS_KEY = 'velmo-groups-v2';
  var DB_NAME = 'velmo-local-media';
  var STORE = 'images';
  var PICTURE_TYPES = ['image/jpeg', 'image/png', 'image/gif', 'image/webp'];
  var LIMITS = { avatar: 8 * 1024 * 1024, banner: 12 * 1024 * 1024 };
  var MEMBER_CHOICES = ['Lena Ortiz', 'Owen Park', 'Priya Nair', 'Sam Okafor', 'Jonah Reyes', 'Ines Duarte'];
  var PRESELECTED = ['Lena Ortiz', 'Owen Park'];
  var STATUSES = ['Available', 'Busy', 'Away', 'Invisible'];
  var DEFAULTS = { displayName: 'Your Name', handle: 'you', about: 'Building a space where people can connect.', status: 'Available' };
  var INTRO = 'This is the beginning of your group chat. Messages in this prototype are saved only in your browser.';

  var $ = function (id) { return document.getElementById(id); };
  var isText = function (value) { return typeof value === 'string'; };

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function initials(text) {
    var parts = String(text).split(/\s+/).filter(Boolean);
    return parts.length ? parts.slice(0, 2).map(function (part) { return part[0]; }).join('').toUpperCase() : '?';
  }
  function readJson(key) {
    try {
      return JSON.parse(localStorage.getItem(key));
    } catch (error) {
      return null;
    }
  }

  // ---------- Stored records ----------
  var storedProfile = readJson(PROFILE_KEY);
  var profile = Object.assign({}, DEFAULTS, storedProfile && typeof storedProfile === 'object' && !Array.isArray(storedProfile) ? storedProfile : {});
  var storedGroups = readJson(GROUPS_KEY);
  var groups = (Array.isArray(storedGroups) ? storedGroups : []).filter(function (group) {
    return group && isText(group.id) && isText(group.name) && Array.isArray(group.members);
  }).map(function (group) {
    return Object.assign({}, group, { topic: isText(group.topic) ? group.topic : '', members: group.members.filter(isText) });
  });

  function saveRecords() {
    try {
      localStorage.setItem(PROFILE_KEY, JSON.stringify(profile));
      localStorage.setItem(GROUPS_KEY, JSON.stringify(groups));
    } catch (error) {
      console.warn('Velmo social could not store its records:', error && error.message);
    }
  }
  function groupById(id) { return groups.find(function (group) { return group.id === id; }); }
  function memberCount(group) { return group.members.length + 1; }

  // ---------- Pictures (one connection per operation) ----------
  function openDb() {
    return new Promise(function (resolve, reject) {
      if (!window.indexedDB) { reject(new Error('This browser does not support local image storage')); return; }
      var request;
      try {
        request = indexedDB.open(DB_NAME, 1);
      } catch (error) {
        reject(error && error.message ? error : new Error('Browser storage unavailable'));
        return;
      }
      request.onupgradeneeded = function () {
        if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
      };
      var blocked = false;
      request.onsuccess = function () {
        // A connection that opens after its upgrade was reported blocked is not used.
        if (blocked) request.result.close();
        else resolve(request.result);
      };
      request.onerror = function () { reject(request.error || new Error('Browser storage unavailable')); };
      request.onblocked = function () {
        blocked = true;
        reject(new Error('Image storage is blocked by another tab'));
      };
    });
  }
  function withStore(mode, work, failText, abortText) {
    return openDb().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE, mode);
        var request = work(tx.objectStore(STORE));
        tx.oncomplete = function () { db.close(); resolve(request.result); };
        tx.onerror = function () { db.close(); reject(tx.error || request.error || new Error(failText)); };
        tx.onabort = function () { db.close(); reject(tx.error || new Error(abortText || failText)); };
      });
    });
  }
  var urls = new Map();
  function forgetUrl(key) {
    if (urls.has(key)) URL.revokeObjectURL(urls.get(key));
    urls.delete(key);
  }
  function pictureUrl(key) {
    if (urls.has(key)) return Promise.resolve(urls.get(key));
    return withStore('readonly', function (store) { return store.get(key); }, 'Image could not be read').then(function (file) {
      if (!file) return null;
      if (!urls.has(key)) urls.set(key, URL.createObjectURL(file));
      return urls.get(key);
    });
  }
  function writePicture(key, file) {
    return withStore('readwrite', function (store) { return store.put(file, key); }, 'Image could not be saved', 'Image save canceled')
      .then(function () { forgetUrl(key); });
  }
  function removePicture(key) {
    return withStore('readwrite', function (store) { return store.delete(key); }, 'Could not remove image')
      .then(function () { forgetUrl(key); });
  }
  var keyOf = function (owner, kind) { return (owner === 'user' ? 'user' : 'group:' + owner) + ':' + kind; };

  // A late answer never replaces a newer paint of the same box.
  function paint(box, key, placeholder) {
    var ticket = (box.velmoPaint || 0) + 1;
    box.velmoPaint = ticket;
    box.textContent = placeholder;
    pictureUrl(key).then(function (url) {
      if (!url || !box.isConnected || box.velmoPaint !== ticket) return;
      var image = el('img');
      image.alt = 'Custom image';
      image.loading = 'lazy';
      image.src = url;
      box.textContent = '';
      box.append(image);
    }).catch(function (error) {
      console.warn('Local image unavailable:', error && error.message);
    });
    return box;
  }
  var paintOwn = function (box) { return paint(box, 'user:avatar', initials(profile.displayName)); };

  function storePicked(file, kind, owner) {
    if (!file) return Promise.resolve(false);
    if (PICTURE_TYPES.indexOf(file.type) < 0) {
      core.toast('Choose a PNG, JPEG, WebP, or GIF image (SVG is not supported)');
      return Promise.resolve(false);
    }
    if (file.size > LIMITS[kind]) {
      core.toast('This ' + kind + ' exceeds ' + LIMITS[kind] / 1048576 + ' MB. Please choose a smaller image or GIF.');
      return Promise.resolve(false);
    }
    return writePicture(keyOf(owner, kind), file).then(function () {
      core.toast(file.type === 'image/gif' ? 'Animated GIF saved in this browser' : 'Image saved in this browser');
      return true;
    }, function (error) {
      core.toast('Could not save image: ' + (error && error.message));
      return false;
    });
  }

  // ---------- Dialog parts (fixed markup; visitor text is set afterwards) ----------
  var HEAD = function (title) {
    return '<div class="live-modal-header social-dialog-head"><h2>' + title + '</h2><button class="icon-btn" type="button" data-close aria-label="Close">✕</button></div>';
  };
  var slot = function (title, kind) {
    return '<div class="social-slot"><b>' + title + '</b><div class="social-slot-hint">' +
      (kind === 'banner' ? '12 MB max · PNG, JPG, GIF, WebP' : '8 MB max · Animated GIF supported') + '</div>' +
      '<div class="social-slot-actions"><label class="button">Upload image<input class="hidden" type="file" accept="image/png,image/jpeg,image/gif,image/webp" data-kind="' + kind + '"></label>' +
      '<button class="social-remove" type="button" data-remove="' + kind + '">Remove</button></div></div>';
  };
  var memberTiles = function () {
    return '<div class="social-members">' + MEMBER_CHOICES.map(function (name) {
      return '<label class="social-member"><input type="checkbox" value="' + name + '"><span>' + name + '</span></label>';
    }).join('') + '</div>';
  };
  function checkMembers(body, members) {
    body.querySelectorAll('.social-member input').forEach(function (box) { box.checked = members.indexOf(box.value) >= 0; });
  }
  function checkedMembers(body) {
    return Array.prototype.filter.call(body.querySelectorAll('.social-member input'), function (box) { return box.checked; })
      .map(function (box) { return box.value; });
  }
  // Upload slots act at once, before and without the dialog's save button.
  function wireSlots(body, owner, repaint) {
    body.querySelectorAll('input[type=file][data-kind]').forEach(function (input) {
      input.addEventListener('change', function () {
        var file = input.files && input.files[0];
        storePicked(file, input.dataset.kind, owner).then(function (stored) {
          input.value = '';
          if (stored) { repaint(); core.render(); }
        });
      });
    });
    body.querySelectorAll('[data-remove]').forEach(function (button) {
      button.addEventListener('click', function () {
        removePicture(keyOf(owner, button.dataset.remove)).then(function () {
          repaint();
          core.render();
          core.toast('Image removed locally');
        }, function (error) {
          core.toast('Could not remove image: ' + (error && error.message));
        });
      });
    });
  }

  // ---------- Profile ----------
  function editProfile() {
    core.showModal(HEAD('Customize your profile') +
      '<p class="social-muted">Give your profile its own personality. Changes are saved in this browser until Velmo has real accounts.</p>' +
      '<div class="social-preview"><div class="social-preview-banner"></div><div class="social-preview-photo"></div>' +
      '<div class="social-preview-copy"><b class="velmo-user-text" id="socialPreviewName"></b><small class="velmo-user-text" id="socialPreviewHandle"></small></div></div>' +
      '<div class="social-slots">' + slot('Profile picture', 'avatar') + slot('Profile banner', 'banner') + '</div>' +
      '<div class="social-pair"><label class="social-field"><span class="form-label">Display name</span><input id="socialName" maxlength="32"></label>' +
      '<label class="social-field"><span class="form-label">Handle</span><input id="socialHandle" maxlength="24"></label></div>' +
      '<label class="social-field"><span class="form-label">About me</span><textarea id="socialAbout" maxlength="240"></textarea></label>' +
      '<label class="social-field"><span class="form-label">Status</span><select id="socialStatus" class="social-status">' +
      STATUSES.map(function (status) { return '<option>' + status + '</option>'; }).join('') + '</select></label>' +
      '<div class="social-editor-actions"><button class="button" type="button" id="socialViewProfile">View profile</button><button class="button primary" type="button" id="socialSaveProfile">Save profile</button></div>' +
      '<p class="social-muted">Uploaded images are private to this browser and are not synchronized. Animated GIFs remain animated.</p>');
    var body = $('modalBody');
    $('socialName').value = profile.displayName;
    $('socialHandle').value = profile.handle;
    $('socialAbout').value = profile.about;
    $('socialStatus').value = STATUSES.indexOf(profile.status) >= 0 ? profile.status : 'Available';
    var repaint = function () {
      var name = $('socialName').value;
      $('socialPreviewName').textContent = name || DEFAULTS.displayName;
      $('socialPreviewHandle').textContent = '@' + $('socialHandle').value;
      paint(body.querySelector('.social-preview-photo'), 'user:avatar', initials(name || DEFAULTS.displayName));
      paint(body.querySelector('.social-preview-banner'), 'user:banner', '');
    };
    repaint();
    $('socialName').addEventListener('input', repaint);
    $('socialHandle').addEventListener('input', repaint);
    wireSlots(body, 'user', repaint);
    $('socialViewProfile').addEventListener('click', function () { showProfile('You'); });
    $('socialSaveProfile').addEventListener('click', function () {
      var name = $('socialName').value.trim();
      var handle = $('socialHandle').value.trim().replace(/^@/, '').replace(/[^A-Za-z0-9._-]/g, '');
      if (!name || !handle) { core.toast('Add a display name and valid handle'); return; }
      profile.displayName = name;
      profile.handle = handle;
      profile.about = $('socialAbout').value.trim();
      profile.status = $('socialStatus').value;
      saveRecords();
      core.closeModal();
      core.render();
      core.toast('Profile saved in this browser');
    });
  }

  function showProfile(name) {
    var own = name === 'You' || name === profile.displayName;
    core.showModal(HEAD('Profile') +
      '<div class="social-card"><div class="social-card-banner"></div><div class="social-card-photo"></div>' +
      '<div class="social-card-copy"><h3 class="velmo-user-text"></h3><small class="velmo-user-text"></small><p class="velmo-user-text"></p></div></div>' +
      '<div class="modal-actions"><button class="button primary" type="button"></button></div>');
    var body = $('modalBody');
    var shown = own ? profile.displayName : name;
    body.querySelector('.social-card-copy h3').textContent = shown;
    body.querySelector('.social-card-copy small').textContent = own ? '@' + profile.handle : 'Sample member · demo';
    body.querySelector('.social-card-copy p').textContent = own ? profile.about : 'Profile customization will be available to this member when real accounts are connected.';
    var photo = body.querySelector('.social-card-photo');
    var banner = body.querySelector('.social-card-banner');
    if (own) {
      paint(photo, 'user:avatar', initials(profile.displayName));
      paint(banner, 'user:banner', '');
    } else {
      photo.textContent = initials(name);
    }
    var button = body.querySelector('.modal-actions .button');
    button.textContent = own ? 'Edit my profile' : 'Close';
    button.addEventListener('click', own ? editProfile : core.closeModal);
  }

  // ---------- Groups ----------
  function openGroup(id) {
    if (!groupById(id)) return;
    var key = [core.state.space, 'group', id].join(':');
    if (!Array.isArray(core.state.messages[key]) || !core.state.messages[key].length) {
      core.state.messages[key] = [['Velmo', 'Today', INTRO, '💬 1']];
      core.persist();
    }
    core.setChannel(id, 'group');
  }
  function newGroupId() {
    return 'g-' + (window.crypto && crypto.randomUUID ? crypto.randomUUID() : String(Date.now()));
  }

  function openCreateGroup() {
    core.showModal(HEAD('New group chat') +
      '<p class="social-muted">Create a small private-style conversation. Group messages and images currently remain on this browser.</p>' +
      '<label class="social-field"><span class="form-label">Group name</span><input id="socialGroupName" maxlength="40" placeholder="e.g. Weekend Crew"></label>' +
      '<label class="social-field"><span class="form-label">Group description (optional)</span><input id="socialGroupTopic" maxlength="110" placeholder="Describe the group"></label>' +
      '<div class="form-label">Members · choose at least two</div>' + memberTiles() +
      '<label class="social-field"><span class="form-label">Group picture or GIF (optional)</span><input id="socialGroupPicture" type="file" accept="image/png,image/jpeg,image/gif,image/webp"></label>' +
      '<div class="modal-actions"><button class="button" type="button" data-close>Cancel</button><button class="button primary" type="button" id="socialCreateGroup">Create group</button></div>');
    var body = $('modalBody');
    checkMembers(body, PRESELECTED);
    var create = $('socialCreateGroup');
    create.addEventListener('click', function () {
      var name = $('socialGroupName').value.trim();
      var members = checkedMembers(body);
      if (!name) { core.toast('Enter a group name'); return; }
      if (members.length < 2) { core.toast('Select at least two members'); return; }
      var id = newGroupId();
      var file = $('socialGroupPicture').files && $('socialGroupPicture').files[0];
      // Storing the picture takes a while; a second click meanwhile would store
      // it again and then fail on the closed dialog.
      create.disabled = true;
      (file ? storePicked(file, 'avatar', id) : Promise.resolve(true)).then(function (stored) {
        if (!stored) { create.disabled = false; return; }
        groups.unshift({ id: id, name: name, topic: $('socialGroupTopic').value.trim(), members: members });
        saveRecords();
        core.closeModal();
        openGroup(id);
        core.toast('Group created locally — no invitations sent');
      });
    });
  }

  function openGroupEditor(id) {
    var group = groupById(id);
    if (!group) return;
    core.showModal(HEAD('Edit group chat') +
      '<div class="social-identity"><span class="social-identity-photo"></span><div><b class="velmo-user-text"></b><small>Animated group GIFs supported</small></div></div>' +
      '<div class="social-slots social-slots-wide">' + slot('Group picture', 'avatar') + '</div>' +
      '<label class="social-field"><span class="form-label">Group name</span><input id="socialGroupName" maxlength="40"></label>' +
      '<label class="social-field"><span class="form-label">Description</span><input id="socialGroupTopic" maxlength="110"></label>' +
      '<div class="form-label">Members</div>' + memberTiles() +
      '<div class="modal-actions"><button class="button" type="button" data-close>Cancel</button><button class="button primary" type="button" id="socialSaveGroup">Save changes</button></div>');
    var body = $('modalBody');
    body.querySelector('.social-identity b').textContent = group.name;
    $('socialGroupName').value = group.name;
    $('socialGroupTopic').value = group.topic;
    checkMembers(body, group.members);
    var repaint = function () { paint(body.querySelector('.social-identity-photo'), keyOf(id, 'avatar'), initials(group.name)); };
    repaint();
    wireSlots(body, id, repaint);
    $('socialSaveGroup').addEventListener('click', function () {
      var name = $('socialGroupName').value.trim();
      var members = checkedMembers(body);
      if (!name || members.length < 2) { core.toast('Choose a name and at least two members'); return; }
      group.name = name;
      group.topic = $('socialGroupTopic').value.trim();
      group.members = members;
      saveRecords();
      core.closeModal();
      core.render();
      core.toast('Group settings saved locally');
    });
  }

  // ---------- Render ----------
  function renderGroups() {
    var list = $('channels');
    var heading = el('div', 'social-group-heading');
    var add = el('button', 'social-group-add', '＋');
    add.type = 'button';
    add.title = 'Create group chat';
    add.setAttribute('aria-label', 'Create group chat');
    add.addEventListener('click', openCreateGroup);
    heading.append(el('span', '', 'Group chats'), add);
    list.append(heading);
    groups.forEach(function (group) {
      var item = el('button', 'nav-item');
      item.type = 'button';
      item.title = 'Open ' + group.name;
      if (core.state.type === 'group' && core.state.channel === group.id) item.classList.add('active');
      item.append(paint(el('span', 'social-group-thumb'), keyOf(group.id, 'avatar'), initials(group.name)),
        el('span', 'name velmo-user-text', group.name), el('span', 'social-group-meta', String(memberCount(group))));
      item.addEventListener('click', function () { openGroup(group.id); });
      list.append(item);
    });
  }

  function renderAccount() {
    var footer = document.querySelector('.sidebar-account');
    var name = footer.querySelector('.account-name');
    name.textContent = profile.displayName;
    name.classList.add('velmo-user-text');
    footer.querySelector('.account-status').textContent = profile.status + ' · local preview';
    var tile = $('openSettings');
    tile.textContent = '';
    paintOwn(tile);
    var avatar = footer.querySelector('.avatar');
    avatar.textContent = '';
    avatar.append(paintOwn(el('span', 'social-face')), el('span', 'statusdot'));
  }

  function applyGroupMode() {
    var state = core.state;
    var inGroup = state.type === 'group';
    document.body.classList.toggle('is-group-mode', inGroup);
    document.querySelectorAll('.social-heading-photo, .social-group-detail').forEach(function (node) { node.remove(); });
    var pin = $('pinButton');
    var group = inGroup ? groupById(state.channel) : null;
    if (!inGroup) pin.textContent = '♧  Invite';
    if (!group) return;
    var heading = $('channelHeading');
    heading.textContent = group.name;
    heading.prepend(paint(el('span', 'social-heading-photo'), keyOf(group.id, 'avatar'), initials(group.name)));
    $('channelDescription').textContent = (group.topic || 'Your private group conversation') + ' · ' + memberCount(group) + ' members · local demo';
    pin.textContent = '⚙  Edit group';
    $('crumbChannel').textContent = group.name;
    $('messageInput').placeholder = 'Message ' + group.name + '…';

    var card = el('div', 'social-group-detail');
    var edit = el('button', 'button primary', 'Edit group');
    edit.type = 'button';
    edit.addEventListener('click', function () { openGroupEditor(group.id); });
    var rows = el('div', 'social-group-members');
    ['You'].concat(group.members).forEach(function (member) { rows.append(el('div', 'velmo-user-text', member)); });
    card.append(paint(el('span', 'social-group-photo'), keyOf(group.id, 'avatar'), initials(group.name)),
      el('b', 'velmo-user-text', group.name), el('p', 'velmo-user-text', group.topic || 'Your group conversation'),
      el('div', 'detail-label', 'Group members'), rows, edit);
    $('details').prepend(card);
  }

  function paintOwnAvatars() {
    document.querySelectorAll('#thread .message').forEach(function (message) {
      var sender = message.querySelector('.message-top b');
      var avatar = message.querySelector('.msgavatar');
      if (sender && avatar && sender.textContent === 'You') paintOwn(avatar);
    });
  }

  function wireMemberRows() {
    document.querySelectorAll('#memberList .person').forEach(function (row) {
      var name = row.querySelector('div > span');
      row.style.cursor = 'pointer';
      row.title = 'View sample profile';
      row.addEventListener('click', function () { showProfile(name ? name.textContent : ''); });
    });
  }

  function afterThread() {
    applyGroupMode();
    paintOwnAvatars();
  }

  function render() {
    renderGroups();
    renderAccount();
    afterThread();
    wireMemberRows();
  }

  // ---------- Controls taken over at load ----------
  // Replacing a control drops the core's own listeners on it.
  function takeOver(id, action) {
    var old = $(id);
    var fresh = old.cloneNode(true);
    old.replaceWith(fresh);
    fresh.addEventListener('click', action);
  }
  takeOver('openSettings', editProfile);
  takeOver('settingsSidebar', editProfile);
  takeOver('pinButton', function () {
    var group = core.state.type === 'group' ? groupById(core.state.channel) : null;
    if (group) openGroupEditor(group.id);
    else $('invite').click();
  });
  var footerAvatar = document.querySelector('.sidebar-account .avatar');
  footerAvatar.style.cursor = 'pointer';
  footerAvatar.title = 'Customize profile';
  footerAvatar.addEventListener('click', editProfile);
  var footerName = document.querySelector('.sidebar-account .account-name');
  footerName.style.cursor = 'pointer';
  footerName.title = 'View your profile';
  footerName.addEventListener('click', function () { showProfile('You'); });
  $('thread').addEventListener('click', function (event) {
    var avatar = event.target.closest('.msgavatar');
    var sender = avatar && avatar.closest('.message').querySelector('.message-top b');
    if (sender) showProfile(sender.textContent);
  });
  $('composer').addEventListener('submit', afterThread);
  $('searchInput').addEventListener('input', afterThread);

  window.VelmoSocial = {
    render: render,
    editProfile: editProfile,
    showProfile: showProfile,
    openCreateGroup: openCreateGroup,
    openGroupEditor: openGroupEditor
  };
  core.render();
})();
