// Chat tools: the full message feed (rows with quoted replies, custom emoji,
// attachment cards and reaction strips), the composer's additions (reply
// badge, file chip, tool row, drag and drop, inline and uploaded files), the
// emoji picker, the message and server menus, bookmarks, and the desktop
// alerts for new messages. Publishes window.VelmoFeatures.
//
// The file is a plain deferred page script. Its page-free rules (file checks,
// the upload address, emoji tokens, stored lists, the alert decision, menu
// placement) are also handed to node:test: when there is no `window`,
// nothing is published and the rules are put on `module.exports` instead.
(function (testExports) {
  'use strict';

  // A file up to this size travels inside the message request.
  const INLINE_LIMIT = 184320;
  const ATTACHMENT_TYPES = [
    'image/png',
    'image/jpeg',
    'image/webp',
    'image/gif',
    'application/pdf',
    'text/plain',
    'application/zip',
    'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  ];
  const ATTACHMENT_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif,application/pdf,text/plain,application/zip,.pdf,.txt,.zip,.docx,.xlsx';
  // The only types the page ever shows or opens itself; everything else is
  // offered as a download, so no stored file can run as a page.
  const RASTER_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'];
  const DOWNLOAD_TYPE = 'application/octet-stream';
  const BUILT_IN_EMOJI = ['\u2764\ufe0f', '👍', '😂', '✅', '🎉', '🔥', '👀', '💯', '🤝', '😮', '😢', '👎'];
  const EMOJI_TOKEN = /^:([a-z0-9_]{2,32}):$/;
  const EMOJI_TOKENS = /(:[a-z0-9_]{2,32}:)/;
  const EMOJI_MAX_BYTES = 32768;
  const EMOJI_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif';
  const REPLY_PREVIEW_CHARS = 110;
  const QUOTE_CHARS = 145;
  const NOTIFICATION_BODY_CHARS = 120;
  // The click that opens a pop-up must not close it again.
  const POPUP_GUARD_MS = 80;
  const HIGHLIGHT_MS = 1200;
  const EDGE_PX = 8;
  // No message row is shorter than this.
  const SHORTEST_ROW_PX = 20;
  const PICKER_ROOM_PX = 300;
  const PICKER_LIFT_PX = 240;
  const BASE64_RUN = 8192;
  const TONE_CLOSE_MS = 550;
  const FILE_UNAVAILABLE = "File isn't available to this account";
  const KEYS = {
    bookmarks: 'velmo-bookmarks',
    muted: 'velmo-muted-spaces',
    alerts: 'velmo-alerts',
    sounds: 'velmo-alert-sounds',
  };

  // ---------- Rules without the page ----------

  // Cut by code points, so that a preview never ends in half an emoji.
  function firstChars(text, count) {
    return Array.from(String(text ?? '')).slice(0, count).join('');
  }

  const kilobytes = (bytes) => `${Math.ceil((Number(bytes) || 0) / 1024)} KB`;

  // The storage answer as the upload rules use it. A cap that is missing,
  // not a number or not positive must never lift the limit: large uploads
  // then count as off.
  function storageLimits(answer) {
    const fileBytes = Number(answer?.fileBytes);
    const usable = Boolean(answer?.enabled) && Number.isFinite(fileBytes) && fileBytes > 0;
    return { enabled: usable, maxBytes: usable ? fileBytes : INLINE_LIMIT };
  }

  // Why a chosen file cannot be attached, or null when it can.
  function attachmentProblem(file, limits) {
    if (file.size > limits.maxBytes) return `Files can be up to ${limits.enabled ? '25 MB' : '180 KB'} right now.`;
    if (file.size === 0) return 'Choose a nonempty file';
    if (!ATTACHMENT_TYPES.includes(file.type)) return 'Upload PNG, JPEG, GIF, WebP, PDF, TXT, ZIP, DOCX or XLSX';
    return null;
  }

  // Every value is encoded, so a file name cannot add or replace parameters.
  function uploadPath(room, file) {
    const query = new URLSearchParams({ type: room.type, id: room.id, filename: file.name, size: String(file.size) });
    return `/v1/uploads?${query}`;
  }

  // The type a stored file may be shown as, or null when it is only offered
  // as a download.
  function previewType(attachment) {
    const type = String(attachment?.content_type ?? '').toLowerCase();
    return RASTER_TYPES.includes(type) ? type : null;
  }

  // A message body cut into runs of text and custom emoji tokens.
  function textPieces(body) {
    return String(body ?? '').split(EMOJI_TOKENS).filter((piece) => piece !== '');
  }

  function emojiName(piece) {
    const match = EMOJI_TOKEN.exec(piece);
    return match ? match[1] : null;
  }

  // A stored list of ids; anything that is not a JSON array of texts is empty.
  function readIdList(text) {
    try {
      const value = JSON.parse(text);
      return Array.isArray(value) ? value.filter((id) => typeof id === 'string') : [];
    } catch {
      return [];
    }
  }

  const alertsOnFrom = (stored) => stored === 'on';
  const soundOnFrom = (stored) => stored !== 'off';
  const switchText = (on) => (on ? 'on' : 'off');

  function emojiNameSuggestion(filename) {
    return String(filename ?? '')
      .split('.')[0]
      .replace(/[^A-Za-z0-9_]/g, '_')
      .toLowerCase();
  }

  // Standard Base64 of bytes, converted in runs so that no call gets an
  // oversized argument list.
  function base64Of(bytes) {
    let binary = '';
    for (let start = 0; start < bytes.length; start += BASE64_RUN) {
      binary += String.fromCharCode.apply(null, bytes.subarray(start, start + BASE64_RUN));
    }
    return btoa(binary);
  }

  function messageRights(message, ownId) {
    const own = ownId !== null && ownId !== undefined && message.sender_id === ownId;
    return { canEdit: own && message.can_edit !== false, canDelete: own || message.can_delete === true };
  }

  const isAdminRole = (role) => role === 'owner' || role === 'admin';
  const canManageSpace = (space) => Boolean(space.can_manage) || isAdminRole(space.role);

  // "@handle" as a word of its own: words are cut at every character other
  // than a-z, 0-9, "_" and "@", so an e-mail address never counts.
  function mentions(body, handle) {
    if (!handle) return false;
    const wanted = `@${String(handle).toLowerCase()}`;
    return String(body ?? '')
      .toLowerCase()
      .split(/[^a-z0-9_@]+/)
      .includes(wanted);
  }

  const conversationKey = (room) => `${room.type}:${room.id}`;

  // The messages of a load that are new to the viewer. Only what comes after
  // the last message the previous load knew counts: when a delete lets an
  // older message slide into the loaded window, that message is not news.
  function arrivals(previousIds, messages, ownId, mentionHandle) {
    let start = 0;
    for (let index = messages.length - 1; index >= 0; index -= 1) {
      if (previousIds.has(messages[index].id)) {
        start = index + 1;
        break;
      }
    }
    return messages
      .slice(start)
      .filter(
        (message) =>
          !previousIds.has(message.id) &&
          message.sender_id !== ownId &&
          (mentionHandle === null || mentions(message.body, mentionHandle)),
      );
  }

  // The message a load should alert about, or null. `previous` is the id set
  // of the conversation's last load (none for its first load), `space` the
  // server of a channel (null in groups), `focused` whether the page is
  // visible and the window has the focus.
  function alertSubject({ previous, messages, force, me, space, muted, alertsOn, focused }) {
    if (!previous || force) return null;
    if (me?.status === 'busy') return null;
    const mentionHandle = space && space.default_notifications === 'mentions' ? String(me?.handle ?? '') : null;
    const fresh = arrivals(previous, messages, me?.id ?? null, mentionHandle);
    if (fresh.length === 0 || !alertsOn || (space && muted.has(space.id))) return null;
    if (focused) return null;
    return fresh[fresh.length - 1];
  }

  function notificationFor(message, room) {
    return {
      title: `${message.display_name ?? ''} in ${room.name ?? ''}`,
      body: firstChars(message.body, NOTIFICATION_BODY_CHARS),
      tag: `velmo-${conversationKey(room)}`,
    };
  }

  // A menu of the given size at (x, y), kept inside the window.
  function menuPosition(x, y, width, height, viewWidth, viewHeight) {
    return {
      left: Math.max(EDGE_PX, Math.min(x, viewWidth - width - EDGE_PX)),
      top: Math.max(EDGE_PX, Math.min(y, viewHeight - height - EDGE_PX)),
    };
  }

  // The emoji picker opens above its anchor.
  function pickerPosition(anchor, viewWidth, viewHeight) {
    return {
      left: Math.max(EDGE_PX, Math.min(anchor.left, viewWidth - PICKER_ROOM_PX)),
      top: Math.max(EDGE_PX, Math.min(anchor.top - PICKER_LIFT_PX, viewHeight - PICKER_ROOM_PX)),
    };
  }

  // Where the server menu opens: the pointer, or for a keyboard activation
  // (no pointer position) the element the handler sits on.
  function spaceMenuOrigin(event, rect) {
    return { x: event.clientX || rect?.left || 80, y: event.clientY || rect?.bottom || 80 };
  }

  if (testExports) {
    Object.assign(testExports, {
      INLINE_LIMIT,
      ATTACHMENT_TYPES,
      ATTACHMENT_ACCEPT,
      BUILT_IN_EMOJI,
      firstChars,
      kilobytes,
      storageLimits,
      attachmentProblem,
      uploadPath,
      previewType,
      textPieces,
      emojiName,
      readIdList,
      alertsOnFrom,
      soundOnFrom,
      emojiNameSuggestion,
      base64Of,
      messageRights,
      canManageSpace,
      mentions,
      arrivals,
      alertSubject,
      notificationFor,
      menuPosition,
      pickerPosition,
      spaceMenuOrigin,
    });
    return;
  }

  // ---------- Page state ----------

  const api = () => window.VelmoConnected;
  const toast = (text) => api()?.toast(text);
  const toastFailure = (error) => toast(error?.message || 'Request failed');

  function readStored(key) {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  }

  function writeStored(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch (error) {
      console.warn('Velmo could not save a device setting:', error?.message ?? String(error));
    }
  }

  let replyTo = null;
  let pendingFile = null;
  let visibleMenu = null;
  let menuOpened = 0;
  let activeRoomId = null;
  let maxBytes = INLINE_LIMIT;
  let storageEnabled = false;
  // Backend path → promise of an object URL, so that re-renders and a second
  // row showing the same file share one fetch.
  const assets = new Map();
  const emojis = new Map();
  const bookmarks = new Set(readIdList(readStored(KEYS.bookmarks)));
  let notifEnabled = alertsOnFrom(readStored(KEYS.alerts));
  let audioEnabled = soundOnFrom(readStored(KEYS.sounds));
  const muted = new Set(readIdList(readStored(KEYS.muted)));
  const seen = new Map();
  let highlight = { row: null, timer: null };

  // Both lists are written together on every change of either.
  function storeLists() {
    writeStored(KEYS.bookmarks, JSON.stringify([...bookmarks]));
    writeStored(KEYS.muted, JSON.stringify([...muted]));
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  // An element holding user or backend text, under the page's text rule: its
  // direction is isolated and it may break anywhere (ui-base.css).
  function userText(tag, className, text) {
    const node = el(tag, className, text);
    node.classList.add('velmo-user-text');
    return node;
  }

  function button(className, text, onClick, label) {
    const node = el('button', className, text);
    node.type = 'button';
    if (label) node.setAttribute('aria-label', label);
    node.addEventListener('click', onClick);
    return node;
  }

  function bindIdentity(node, person, role) {
    const identity = window.VelmoIdentity;
    if (identity && typeof identity.bind === 'function') identity.bind(node, person, role);
  }

  function selectedSpace() {
    return api()?.getState().space ?? null;
  }

  // ---------- Files ----------

  async function storageStatus() {
    let limits;
    try {
      limits = storageLimits(await api().request('/v1/storage/status'));
    } catch {
      limits = storageLimits(null);
    }
    storageEnabled = limits.enabled;
    maxBytes = limits.maxBytes;
    return limits;
  }

  function authHeaders() {
    const token = api().getAuthToken();
    return token ? { Authorization: `Bearer ${token}` } : {};
  }

  // Bytes of a backend file as an object URL of `type`; without a given type
  // the answer must itself be a raster picture (custom emoji).
  async function fetchFile(path, type) {
    try {
      const response = await fetch(api().backendUrl + path, { headers: authHeaders(), cache: 'no-store' });
      if (!response.ok) throw new Error(FILE_UNAVAILABLE);
      const kind = type || previewType({ content_type: (response.headers.get('Content-Type') || '').split(';')[0].trim() });
      if (!kind) throw new Error(FILE_UNAVAILABLE);
      return URL.createObjectURL(new Blob([await response.arrayBuffer()], { type: kind }));
    } catch {
      throw new Error(FILE_UNAVAILABLE);
    }
  }

  function fileUrl(path, type) {
    let entry = assets.get(path);
    if (!entry) {
      entry = fetchFile(path, type);
      assets.set(path, entry);
      // A failed fetch is tried again by the next render.
      entry.catch(() => assets.get(path) === entry && assets.delete(path));
    }
    return entry;
  }

  // Lets go of the fetched files whose path `which` picks (all by default).
  function forgetAssets(which = () => true) {
    for (const [path, entry] of assets) {
      if (!which(path)) continue;
      entry.then((url) => URL.revokeObjectURL(url), () => {});
      assets.delete(path);
    }
  }

  // A conversation's files are let go when another one opens, so that a long session
  // holds only the pictures on screen; custom emoji stay, as every channel of their
  // server shows them.
  const isAttachment = (path) => path.startsWith('/v1/attachments/');

  async function uploadLarge(file, room) {
    await storageStatus();
    if (!storageEnabled) throw new Error('Larger uploads are not enabled yet');
    if (!room) throw new Error('Select a conversation');
    const response = await fetch(api().backendUrl + uploadPath(room, file), {
      method: 'POST',
      headers: { ...authHeaders(), 'Content-Type': file.type },
      body: file,
      cache: 'no-store',
    });
    let answer;
    try {
      answer = await response.json();
    } catch {
      throw new Error('Upload failed');
    }
    if (!response.ok) throw new Error(answer?.error || 'Upload failed');
    if (typeof answer?.id !== 'string' || answer.id === '') throw new Error('Upload failed');
    return answer.id;
  }

  function download(path, type, filename) {
    fileUrl(path, type).then((url) => {
      const link = el('a');
      link.href = url;
      link.download = filename || 'file';
      document.body.append(link);
      link.click();
      link.remove();
    }, toastFailure);
  }

  // A one-off file chooser; resolves with the chosen file, or null.
  function chooseFile(accept) {
    return new Promise((resolve) => {
      const input = el('input');
      input.type = 'file';
      input.accept = accept;
      input.addEventListener('change', () => resolve(input.files?.[0] ?? null));
      input.addEventListener('cancel', () => resolve(null));
      input.click();
    });
  }

  // ---------- Composer additions ----------

  const form = document.getElementById('sendForm');
  const composer = form ? buildComposer(form) : null;

  function buildComposer(sendForm) {
    const badge = el('div', 'velmo-reply-compose');
    const badgeText = userText('span', 'velmo-reply-text');
    badge.append(badgeText, button('velmo-clear-attachment', '×', cancelReply, 'Cancel reply'));
    badge.hidden = true;

    const chip = el('div', 'velmo-selected-attachment');
    const chipText = userText('span', 'velmo-attachment-name');
    chip.append(chipText, button('velmo-clear-attachment', '×', forgetFile, 'Remove file'));
    chip.hidden = true;

    const input = el('input', 'velmo-file-input');
    input.type = 'file';
    input.accept = ATTACHMENT_ACCEPT;
    input.hidden = true;
    input.addEventListener('click', () => storageStatus());
    input.addEventListener('change', () => input.files?.[0] && offerFile(input.files[0]));

    const tools = el('div', 'velmo-attach-controls');
    const emojiButton = button('velmo-attach-button', '☺  Emoji', () => openEmojiPicker(emojiButton, null));
    tools.append(
      button('velmo-attach-button', '＋  File', () => input.click()),
      emojiButton,
      button('velmo-attach-button', '🔔  Alerts', notificationDialog),
      input,
    );

    sendForm.prepend(badge, chip, tools);
    sendForm.classList.add('velmo-composer');
    // Only file drags: text dragged into the field keeps its usual behaviour.
    const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
    sendForm.addEventListener('dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      sendForm.classList.add('velmo-drop');
    });
    sendForm.addEventListener('dragleave', (event) => {
      if (!sendForm.contains(event.relatedTarget)) sendForm.classList.remove('velmo-drop');
    });
    sendForm.addEventListener('drop', (event) => {
      sendForm.classList.remove('velmo-drop');
      if (!carriesFiles(event)) return;
      event.preventDefault();
      const file = event.dataTransfer.files[0];
      if (file) offerFile(file);
    });
    return { badge, badgeText, chip, chipText, input };
  }

  const messageField = () => document.getElementById('messageBody');

  function clearChooser() {
    if (composer) composer.input.value = '';
  }

  async function offerFile(file) {
    const problem = attachmentProblem(file, await storageStatus());
    if (problem) {
      toast(problem);
      clearChooser();
      return;
    }
    pendingFile = file;
    if (!composer) return;
    composer.chipText.replaceChildren('📎 ', userText('span', null, file.name), ` · ${kilobytes(file.size)}`);
    composer.chip.hidden = false;
  }

  function forgetFile() {
    pendingFile = null;
    clearChooser();
    if (composer) composer.chip.hidden = true;
  }

  function startReply(message) {
    replyTo = message;
    if (composer) {
      composer.badgeText.replaceChildren(
        '↩ Replying to ',
        userText('span', null, message.display_name ?? ''),
        ': ',
        userText('span', null, firstChars(message.body, REPLY_PREVIEW_CHARS)),
      );
      composer.badge.hidden = false;
    }
    messageField()?.focus();
  }

  function cancelReply() {
    replyTo = null;
    if (composer) composer.badge.hidden = true;
  }

  function resetComposer() {
    cancelReply();
    forgetFile();
  }

  async function composePayload() {
    // The conversation is fixed now, as the core fixes its target: a large
    // upload can take long and the user may move on meanwhile.
    const room = api().getState().room;
    const file = pendingFile;
    const extras = {};
    if (replyTo) extras.replyTo = replyTo.id;
    if (file && file.size > INLINE_LIMIT) {
      extras.uploadId = await uploadLarge(file, room);
    } else if (file) {
      const data = base64Of(new Uint8Array(await file.arrayBuffer()));
      extras.attachment = { filename: file.name, mime: file.type, data };
    }
    return extras;
  }

  function cropFile(file, variant) {
    const editor = window.VelmoImageEditor;
    if (!editor || typeof editor.cropFile !== 'function') {
      throw new Error('Image editor failed to load. Reload Velmo and try again.');
    }
    return editor.cropFile(file, variant);
  }

  // ---------- Pop-ups ----------

  function closePopup() {
    if (!visibleMenu) return;
    visibleMenu.remove();
    visibleMenu = null;
  }

  function showPopup(node) {
    closePopup();
    document.body.append(node);
    visibleMenu = node;
    menuOpened = performance.now();
  }

  async function runAction(action) {
    try {
      await action();
    } catch (error) {
      toastFailure(error);
    }
  }

  // Entries: {heading}, {divider: true}, or {icon, label, action, enabled?, danger?}.
  function menuAt(x, y, entries) {
    const menu = el('div', 'velmo-context');
    menu.setAttribute('role', 'menu');
    for (const entry of entries) {
      if (entry.divider) menu.append(el('div', 'velmo-context-rule'));
      else if (entry.heading !== undefined) menu.append(userText('div', 'velmo-context-heading', entry.heading));
      else {
        const item = button(`velmo-context-item${entry.danger ? ' danger' : ''}`, `${entry.icon}   ${entry.label}`, () => {
          closePopup();
          runAction(entry.action);
        });
        item.setAttribute('role', 'menuitem');
        item.disabled = entry.enabled === false;
        menu.append(item);
      }
    }
    showPopup(menu);
    const place = menuPosition(x, y, menu.offsetWidth, menu.offsetHeight, window.innerWidth, window.innerHeight);
    menu.style.left = `${place.left}px`;
    menu.style.top = `${place.top}px`;
    menu.querySelector('.velmo-context-item:not(:disabled)')?.focus({ preventScroll: true });
  }

  async function copyText(text, done) {
    if (!navigator.clipboard) throw new Error('Copying is not available in this window');
    await navigator.clipboard.writeText(text);
    toast(done);
  }

  const pageLink = (name, value) => `${location.origin}${location.pathname}?${name}=${encodeURIComponent(value)}`;

  document.addEventListener(
    'click',
    (event) => {
      if (!visibleMenu || visibleMenu.contains(event.target)) return;
      if (performance.now() - menuOpened < POPUP_GUARD_MS) return;
      closePopup();
    },
    true,
  );
  // A closed pop-up claims the press, so the layers below it stay open.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    if (visibleMenu) event.preventDefault();
    closePopup();
    cancelReply();
  });

  // ---------- Reactions and emoji ----------

  async function toggleReaction(message, emoji) {
    try {
      await api().request(`/v1/messages/${api().pathId(message.id)}/reactions`, 'POST', { emoji });
      await api().refreshMessages();
    } catch (error) {
      toastFailure(error);
    }
  }

  // A custom emoji token of the given server as its picture; anything else
  // (and a picture that cannot be fetched) as text.
  function emojiPiece(piece, spaceId) {
    const name = emojiName(piece);
    const emoji = name && spaceId ? (emojis.get(spaceId) || []).find((entry) => entry.name === name) : null;
    if (!emoji) return document.createTextNode(piece);
    const image = el('img', 'velmo-custom-emoji');
    image.alt = piece;
    image.title = piece;
    image.width = 22;
    image.height = 22;
    fileUrl(`/v1/custom-emojis/${api().pathId(emoji.id)}`, null).then(
      (url) => {
        if (image.isConnected) image.src = url;
      },
      () => image.replaceWith(document.createTextNode(piece)),
    );
    return image;
  }

  // Loads a server's custom emoji; a completed load redraws the feed while
  // that server is still the selected one.
  async function emojiList(spaceId) {
    if (!spaceId) return [];
    let list;
    try {
      const answer = await api().request(`/v1/custom-emojis?space=${encodeURIComponent(spaceId)}`);
      list = Array.isArray(answer?.emoji) ? answer.emoji : [];
    } catch {
      return [];
    }
    emojis.set(spaceId, list);
    if (selectedSpace()?.id === spaceId) api().renderFeed();
    return list;
  }

  function insertIntoComposer(text) {
    const field = messageField();
    if (!field) return;
    field.value += text;
    field.focus();
  }

  function emojiGrid(values, spaceId, choose) {
    const grid = el('div', 'velmo-emoji-grid');
    for (const [value, tooltip] of values) {
      const choice = button('velmo-emoji-choice', null, () => choose(value), tooltip);
      choice.title = tooltip;
      choice.append(emojiPiece(value, spaceId));
      grid.append(choice);
    }
    return grid;
  }

  function openEmojiPicker(anchor, message) {
    const reacting = Boolean(message);
    const choose = (value) => {
      closePopup();
      if (reacting) toggleReaction(message, value);
      else insertIntoComposer(value);
    };
    const picker = el('div', 'velmo-emoji-menu');
    picker.setAttribute('role', 'dialog');
    picker.setAttribute('aria-label', 'Choose an emoji');
    picker.append(
      el('div', 'velmo-emoji-title', reacting ? 'React to message' : 'Insert an emoji'),
      emojiGrid(BUILT_IN_EMOJI.map((emoji) => [emoji, emoji]), null, choose),
    );
    showPopup(picker);
    const place = pickerPosition(anchor.getBoundingClientRect(), window.innerWidth, window.innerHeight);
    picker.style.left = `${place.left}px`;
    picker.style.top = `${place.top}px`;

    const space = selectedSpace();
    if (!space) return;
    emojiList(space.id).then((list) => {
      if (visibleMenu !== picker) return;
      if (list.length > 0) {
        const own = list.map((entry) => [`:${entry.name}:`, entry.name]);
        picker.append(el('div', 'velmo-emoji-caption', 'Workspace emojis'), emojiGrid(own, space.id, choose));
      }
      if (isAdminRole(space.role)) {
        picker.append(
          button('velmo-add-emoji', '+ Upload custom emoji', () => {
            closePopup();
            uploadCustomEmoji();
          }),
        );
      }
    });
  }

  async function uploadCustomEmoji() {
    const space = selectedSpace();
    if (!space) {
      toast('Select a workspace to add emojis');
      return;
    }
    if (!isAdminRole(space.role)) {
      toast('Workspace administrator required');
      return;
    }
    const file = await chooseFile(EMOJI_ACCEPT);
    if (!file) return;
    if (file.size > EMOJI_MAX_BYTES || file.size === 0) {
      toast('Custom emoji must be 32 KB or smaller');
      return;
    }
    const name = window.prompt('Emoji name (letters, numbers and underscores)', emojiNameSuggestion(file.name));
    if (name === null) return;
    try {
      const data = base64Of(new Uint8Array(await file.arrayBuffer()));
      await api().request('/v1/custom-emojis', 'POST', { space: space.id, name, mime: file.type, data });
      await emojiList(space.id);
      toast(`Added :${name}: to this workspace`);
    } catch (error) {
      toastFailure(error);
    }
  }

  // ---------- Feed ----------

  // One formatter per feed render: building one for every row (as
  // toLocaleTimeString does) is most of the cost of drawing a long feed.
  function timeFormatter() {
    const settings = window.VelmoSettings;
    const options =
      settings && typeof settings.timeOptions === 'function' ? settings.timeOptions() : { hour: 'numeric', minute: '2-digit' };
    const format = new Intl.DateTimeFormat(undefined, options);
    return (seconds) => format.format(new Date(Number(seconds) * 1000));
  }

  function emptyState(title, text) {
    const box = el('div', 'empty-thread');
    box.append(el('h2', null, title), el('p', null, text));
    return box;
  }

  // Rows are found by id through getElementById: an id from a message or the
  // address is never made into a selector.
  const messageRow = (id) => document.getElementById(`msg-${id}`);

  // "Reduce motion" (the account's setting, or the system's) turns a smooth
  // scroll into a jump; the style sheet cannot reach scrolls a script starts.
  function motionReduced() {
    return document.body.dataset.reduceMotion === 'true' || window.matchMedia?.('(prefers-reduced-motion: reduce)')?.matches === true;
  }

  // The core lets the browser skip the layout of rows out of view, counting
  // each with an estimated height; the rows above a target are laid out for
  // real first, so that it lands in the centre and stays there.
  function centreRow(row, behavior) {
    for (let node = row; node; node = node.previousElementSibling) node.classList.add('velmo-laid-out');
    row.scrollIntoView({ behavior: behavior === 'smooth' && motionReduced() ? 'auto' : behavior, block: 'center' });
  }

  // The same at the end: without it the list ends where the estimates end,
  // short of the newest message. Every row that may share the last screen is
  // laid out, in one layout.
  function scrollToEnd(holder) {
    let rows = Math.ceil(holder.clientHeight / SHORTEST_ROW_PX);
    for (let node = holder.lastElementChild; node && rows > 0; node = node.previousElementSibling, rows -= 1) node.classList.add('velmo-laid-out');
    holder.scrollTop = holder.scrollHeight;
  }

  function jumpToMessage(id) {
    const row = messageRow(id);
    if (!row) return;
    centreRow(row, 'smooth');
    if (highlight.row) highlight.row.classList.remove('velmo-highlight');
    clearTimeout(highlight.timer);
    row.classList.add('velmo-highlight');
    highlight = { row, timer: setTimeout(() => row.classList.remove('velmo-highlight'), HIGHLIGHT_MS) };
  }

  function centreLinkedMessage() {
    const id = new URLSearchParams(location.search).get('message');
    const row = id === null ? null : messageRow(id);
    if (row) centreRow(row, 'auto');
  }

  function topLine(message, openProfile, timeText) {
    const top = el('div', 'message-top');
    const name = userText('strong', null, message.display_name);
    bindIdentity(name, message.sender_id, 'name');
    name.addEventListener('click', openProfile);
    top.append(name, el('span', 'velmo-message-time', timeText(message.created_at) + (message.edited_at ? ' · edited' : '')));
    return top;
  }

  function quotedReply(reply) {
    const quote = button('velmo-quoted-reply', null, () => jumpToMessage(reply.id));
    quote.append(userText('strong', null, reply.display_name), userText('span', null, firstChars(reply.body, QUOTE_CHARS)));
    return quote;
  }

  function messageText(body, spaceId) {
    const text = userText('div', 'message-text');
    for (const piece of textPieces(body)) text.append(emojiPiece(piece, spaceId));
    return text;
  }

  function attachmentCard(attachment) {
    const card = el('div', 'velmo-attachment');
    const path = `/v1/attachments/${api().pathId(attachment.id)}`;
    const shownType = previewType(attachment);
    const blobType = shownType || DOWNLOAD_TYPE;
    if (shownType) {
      const image = el('img', 'velmo-message-image');
      image.loading = 'lazy';
      image.alt = attachment.filename ?? '';
      let opened = null;
      fileUrl(path, blobType).then(
        (url) => {
          if (!image.isConnected) return;
          image.src = url;
          opened = url;
        },
        () => {
          image.alt = 'Image unavailable';
        },
      );
      image.addEventListener('click', () => opened && window.open(opened, '_blank', 'noopener'));
      card.append(image);
    }
    const line = el('div', 'velmo-file-line');
    const name = userText('span', 'velmo-file-name');
    name.append(userText('span', null, attachment.filename ?? ''), ` · ${kilobytes(attachment.byte_count)}`);
    line.append(
      name,
      button('velmo-file-download', 'Download', () => download(path, blobType, attachment.filename)),
    );
    card.append(line);
    return card;
  }

  function reactionStrip(message, spaceId) {
    const strip = el('div', 'velmo-reaction-strip');
    for (const reaction of message.reactions) {
      const chip = button(`velmo-reaction${reaction.mine ? ' active' : ''}`, null, () => toggleReaction(message, reaction.emoji));
      chip.title = reaction.emoji;
      chip.setAttribute('aria-pressed', String(Boolean(reaction.mine)));
      chip.append(emojiPiece(reaction.emoji, spaceId), el('span', 'velmo-reaction-count', reaction.count));
      strip.append(chip);
    }
    return strip;
  }

  function openMessageMenu(message, x, y, anchor, ctx) {
    const rights = messageRights(message, ctx.me?.id ?? null);
    const marked = bookmarks.has(message.id);
    menuAt(x, y, [
      { heading: 'MESSAGE' },
      { icon: '↩', label: 'Reply', action: () => startReply(message) },
      { icon: '☺', label: 'Add reaction', action: () => openEmojiPicker(anchor, message) },
      { icon: '📋', label: 'Copy text', action: () => copyText(message.body ?? '', 'Copied') },
      { icon: '🔗', label: 'Copy message link', action: () => copyText(pageLink('message', message.id), 'Message link copied') },
      {
        icon: '🔖',
        label: marked ? 'Remove bookmark' : 'Bookmark',
        action() {
          if (marked) bookmarks.delete(message.id);
          else bookmarks.add(message.id);
          storeLists();
          toast('Bookmark updated');
        },
      },
      { divider: true },
      { icon: '✎', label: 'Edit message', enabled: rights.canEdit, action: () => ctx.editMessage(message) },
      { icon: '🗑', label: 'Delete message', enabled: rights.canDelete, danger: true, action: () => ctx.deleteMessage(message) },
      { divider: true },
      { icon: '#', label: 'Copy message ID', action: () => copyText(String(message.id), 'ID copied') },
    ]);
  }

  function toolbar(message, ctx) {
    const bar = el('div', 'velmo-message-toolbar');
    const react = button('velmo-tool', '☺', () => openEmojiPicker(react, message), 'Add reaction');
    const more = button(
      'velmo-tool',
      '•••',
      () => {
        const rect = more.getBoundingClientRect();
        openMessageMenu(message, rect.right - 15, rect.bottom + 3, more, ctx);
      },
      'More actions',
    );
    bar.append(button('velmo-tool', '↩', () => startReply(message), 'Reply'), react, more);
    return bar;
  }

  // `view`: what every row of one render shares: the core's feed context,
  // the server whose custom emoji apply, and the time formatter.
  function buildRow(message, view) {
    const { ctx, spaceId } = view;
    const row = el('article', 'message velmo-chat-message');
    row.id = `msg-${message.id}`;
    const openProfile = () => ctx.showMemberProfile(message.handle);
    const avatar = ctx.photoElement('user', message.sender_id, 'avatar', message.avatar_rev, message.display_name, 'msgavatar');
    bindIdentity(avatar, { id: message.sender_id, avatar_rev: message.avatar_rev }, 'avatar');
    avatar.addEventListener('click', openProfile);

    const body = el('div', 'msgbody');
    body.append(topLine(message, openProfile, view.timeText));
    if (message.reply) body.append(quotedReply(message.reply));
    body.append(messageText(message.body, spaceId));
    if (message.attachment) body.append(attachmentCard(message.attachment));
    if (Array.isArray(message.reactions) && message.reactions.length > 0) body.append(reactionStrip(message, spaceId));

    row.append(avatar, body, toolbar(message, ctx));
    row.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      openMessageMenu(message, event.clientX, event.clientY, row, ctx);
    });
    return row;
  }

  function renderFeed(ctx) {
    const { holder, room } = ctx;
    holder.replaceChildren();
    if (!room) {
      if (activeRoomId !== null) forgetAssets(isAttachment);
      activeRoomId = null;
      holder.append(emptyState('Your conversations start here.', 'Select a workspace or group chat to begin.'));
      return;
    }
    // Custom emoji apply only inside a server's channels.
    const spaceId = room.type === 'channel' ? (selectedSpace()?.id ?? null) : null;
    if (room.id !== activeRoomId) {
      forgetAssets(isAttachment);
      activeRoomId = room.id;
      resetComposer();
      emojiList(spaceId);
    }
    const feed = Array.isArray(ctx.feed) ? ctx.feed : [];
    if (feed.length === 0) {
      holder.append(emptyState('No messages yet.', 'Start a conversation or share an image.'));
      return;
    }
    const view = { ctx, spaceId, timeText: timeFormatter() };
    const rows = document.createDocumentFragment();
    for (const message of feed) rows.append(buildRow(message, view));
    holder.append(rows);
    if (ctx.bottom) scrollToEnd(holder);
    centreLinkedMessage();
  }

  // ---------- Alerts ----------

  function playTone() {
    try {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      const context = new AudioContext();
      const start = context.currentTime;
      for (const [frequency, offset] of [
        [650, 0],
        [890, 0.14],
      ]) {
        const note = context.createOscillator();
        const gain = context.createGain();
        const at = start + offset;
        note.type = 'sine';
        note.frequency.value = frequency;
        gain.gain.setValueAtTime(0.001, at);
        gain.gain.exponentialRampToValueAtTime(0.07, at + 0.01);
        gain.gain.exponentialRampToValueAtTime(0.001, at + 0.12);
        note.connect(gain);
        gain.connect(context.destination);
        note.start(at);
        note.stop(at + 0.13);
      }
      setTimeout(() => context.close().catch(() => {}), TONE_CLOSE_MS);
    } catch {
      // No audio output here; the alert stays silent.
    }
  }

  function showNotification({ title, body, tag }) {
    if (!('Notification' in window) || window.Notification.permission !== 'granted') return;
    try {
      const notification = new window.Notification(title, { body, tag });
      notification.onclick = () => {
        window.focus();
        notification.close();
      };
    } catch (error) {
      console.warn('Velmo notification failed:', error?.message ?? String(error));
    }
  }

  function onMessages(messages, info) {
    try {
      const room = info?.room;
      if (!room) return;
      const key = conversationKey(room);
      const list = Array.isArray(messages) ? messages : [];
      const previous = seen.get(key);
      seen.set(key, new Set(list.map((message) => message.id)));
      const state = api().getState();
      const subject = alertSubject({
        previous,
        messages: list,
        force: Boolean(info.force),
        me: state.me,
        space: room.type === 'channel' ? state.space : null,
        muted,
        alertsOn: notifEnabled,
        focused: document.visibilityState === 'visible' && document.hasFocus(),
      });
      if (!subject) return;
      showNotification(notificationFor(subject, room));
      if (audioEnabled) playTone();
    } catch (error) {
      console.warn('Velmo alerts:', error?.message ?? String(error));
    }
  }

  function setAlerts(on) {
    notifEnabled = on;
    writeStored(KEYS.alerts, switchText(on));
  }

  function setSound(on) {
    audioEnabled = on;
    writeStored(KEYS.sounds, switchText(on));
  }

  function applyPreferences(prefs) {
    if (!prefs) return;
    setAlerts(Boolean(prefs.desktopNotifications));
    setSound(Boolean(prefs.messageSounds));
  }

  async function switchAlerts(panel) {
    if (notifEnabled) {
      setAlerts(false);
      toast('Notifications off');
      panel.remove();
      return;
    }
    if (!('Notification' in window)) {
      toast("This browser doesn't support desktop notifications");
      return;
    }
    const answer = await window.Notification.requestPermission();
    if (answer !== 'granted') {
      toast('Allow notifications in browser site settings');
      return;
    }
    setAlerts(true);
    toast('Desktop notifications enabled');
    panel.remove();
  }

  function alertPanel() {
    const panel = el('div', 'velmo-notification-dialog');
    const soundLabel = () => `Sound: ${audioEnabled ? 'On' : 'Off'}`;
    const sound = button('button', soundLabel(), () => {
      setSound(!audioEnabled);
      sound.textContent = soundLabel();
      if (audioEnabled) playTone();
    });
    const actions = el('div', 'velmo-notification-actions');
    actions.append(
      button('button primary', notifEnabled ? 'Turn off desktop notifications' : 'Enable desktop notifications', () =>
        switchAlerts(panel).catch(toastFailure),
      ),
      sound,
    );
    panel.append(
      el(
        'p',
        null,
        "Velmo can show browser notifications and play a sound when a new message arrives while the tab is in the background. Keep the tab open; push alerts after closing the browser aren't supported yet.",
      ),
      actions,
    );
    return panel;
  }

  function notificationDialog() {
    const settings = window.VelmoSettings;
    if (settings && typeof settings.open === 'function') {
      settings.open('notifications');
      return;
    }
    api().showModal('Message notifications', '<div id="velmoNotifRoot"></div>', () => {
      document.getElementById('velmoNotifRoot')?.append(alertPanel());
    });
  }

  // ---------- Server menu ----------

  function spaceMenu(event, space) {
    if (!space) return;
    const core = api();
    const { x, y } = spaceMenuOrigin(event, event.currentTarget?.getBoundingClientRect?.());
    const manage = canManageSpace(space);
    const isMuted = muted.has(space.id);
    menuAt(x, y, [
      { heading: space.name ?? '' },
      { icon: '↗', label: 'Open workspace', action: () => core.chooseSpace(space.id) },
      {
        icon: '➕',
        label: 'Create text channel',
        enabled: manage,
        action: async () => {
          await core.chooseSpace(space.id);
          core.makeChannel();
        },
      },
      {
        icon: '👤',
        label: 'Invite member',
        enabled: manage,
        action: async () => {
          await core.chooseSpace(space.id);
          core.inviteDialog();
        },
      },
      { divider: true },
      { icon: '✎', label: 'Server settings', enabled: manage, action: () => window.VelmoServers.settings(space) },
      {
        icon: '🔕',
        label: isMuted ? 'Unmute notifications' : 'Mute notifications',
        action() {
          if (isMuted) muted.delete(space.id);
          else muted.add(space.id);
          storeLists();
          toast('Workspace notification preference saved');
        },
      },
      { icon: '🔔', label: 'Notification preferences', action: notificationDialog },
      { icon: '🔗', label: 'Copy workspace link', action: () => copyText(pageLink('space', space.id), 'Link copied') },
      { icon: '#', label: 'Copy workspace ID', action: () => copyText(String(space.id), 'ID copied') },
    ]);
  }

  // ---------- Session end ----------

  // What belongs to the account that was signed in goes with it: its pending
  // reply and file, its open pop-up, the ids its loads saw (so another account
  // signing in here gets no alert for them) and its fetched files.
  document.addEventListener('velmo:session', (event) => {
    if (event.detail?.signedIn !== false) return;
    closePopup();
    resetComposer();
    activeRoomId = null;
    seen.clear();
    emojis.clear();
    forgetAssets();
  });

  window.VelmoFeatures = {
    renderFeed,
    composePayload,
    afterSent: resetComposer,
    hasAttachment: () => pendingFile !== null,
    cropFile,
    onMessages,
    applyPreferences,
    spaceMenu,
    centreRow,
    readIdList,
  };
})(typeof window === 'undefined' ? module.exports : null);
