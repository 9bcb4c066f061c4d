// The studio dialog: opening and loading the stored style, the working state
// and its rebuilds, pictures through the crop editor, keys, closing with the
// unsaved-changes question, and saving in its fixed order.
import { cycleFocus, el } from '../free-src/dom.js';
import { safe } from '../profile-appearance-src/style-rules.js';
import { boardColumn } from './board-column.js';
import { identityCard } from './card.js';
import { button, editorColumn } from './editor-column.js';
import {
  ABOUT_MAX,
  checkDisplayName,
  hasUnsavedChanges,
  NAME_MAX,
  PRESENCES,
  workingStyle,
} from './rules.js';
import { pathId } from '../free-src/request.js';

const VARIANTS = ['avatar', 'banner'];
const CANCELLED = 'Image adjustment cancelled';
const NO_EDITOR = 'Image editor failed to load. Reload Velmo and try again.';
const FOCUS_STOPS = 'button, input, textarea, select';

const core = () => window.VelmoConnected;
const toast = (text) => core()?.toast?.(text);

// The open studio, or null. A late answer checks it is still the current one,
// so nothing of an earlier opening reaches a newer one.
let current = null;

function mediaPath(id, variant) {
  return `/v1/media/user/${pathId(id)}/${variant}`;
}

// What the preview shows for a picture: the pending file, nothing when a
// removal is pending, else the saved picture once it has loaded.
function shownPicture(studio, variant) {
  if (studio.previews[variant]) return studio.previews[variant];
  if (Object.hasOwn(studio.pending, variant)) return null;
  return studio.saved[variant] ?? null;
}

function revokePreview(studio, variant) {
  if (studio.previews[variant]) URL.revokeObjectURL(studio.previews[variant]);
  delete studio.previews[variant];
}

function field(label, control) {
  const node = el('label', 'ps-field');
  node.append(el('span', null, label), control);
  return node;
}

// A text control that edits one field of the working profile; typing
// rebuilds only the preview.
function profileText(studio, tag, id, field, max) {
  const control = el(tag, 'ps-input');
  control.id = id;
  control.maxLength = max;
  control.value = studio.profile[field] ?? '';
  control.addEventListener('input', () => {
    studio.profile[field] = control.value;
    studio.renderPreview();
  });
  return control;
}

function textFields(studio) {
  const name = profileText(studio, 'input', 'psDisplayName', 'display_name', NAME_MAX);
  const about = profileText(studio, 'textarea', 'psAbout', 'about', ABOUT_MAX);
  about.rows = 3;
  const presence = el('select', 'ps-input');
  presence.id = 'psStatus';
  for (const [value, label] of PRESENCES) {
    const option = el('option', null, label);
    option.value = value;
    presence.append(option);
  }
  presence.value = PRESENCES.some(([value]) => value === studio.profile.status) ? studio.profile.status : 'available';
  presence.addEventListener('change', () => {
    studio.profile.status = presence.value;
    studio.renderPreview();
  });
  const box = el('div', 'ps-text-fields');
  box.append(field('Display name', name), field('About me', about), field('Presence', presence));
  return box;
}

function previewColumn(studio) {
  const column = el('div', 'ps-preview-main');
  const heading = el('div', 'ps-preview-heading');
  heading.append(el('strong', null, 'LIVE PREVIEW'), el('span', null, 'Changes appear here before you save'));
  studio.previewHost = el('div', 'ps-preview-host');
  studio.previewHost.id = 'psPreviewHost';
  column.append(heading, studio.previewHost, textFields(studio));
  return column;
}

function buildDialog(studio) {
  const dialog = el('div', 'ps-studio');
  dialog.id = 'velmoProfileStudio';
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  dialog.setAttribute('aria-label', 'Customize your Velmo profile');

  const header = el('header', 'ps-header');
  const title = el('div', 'ps-title');
  title.append(el('h2', null, 'Profile Studio'), el('p', null, 'Make it yours. No premium tier required.'));
  studio.closeButton = button('ps-close', '×', () => close());
  studio.closeButton.setAttribute('aria-label', 'Close profile settings');
  header.append(title, studio.closeButton);

  studio.body = el('div', 'ps-body');

  const footer = el('footer', 'ps-footer');
  const actions = el('div', 'ps-footer-actions');
  studio.saveButton = button('ps-button primary', 'Save changes', () => save());
  studio.saveButton.id = 'psSave';
  actions.append(button('ps-button', 'Cancel', () => close()), studio.saveButton);
  footer.append(el('p', 'ps-footer-hint', 'Personalization is free. Changes sync to your account.'), actions);

  dialog.append(header, studio.body, footer);
  return dialog;
}

// Everything an opening owns; the columns act on it through its members.
function createStudio(me) {
  const studio = {
    profile: { ...me },
    style: null,
    baseline: '',
    pending: {},
    previews: {},
    saved: {},
    tab: 'board',
    saving: false,
    returnFocus: document.activeElement,
    isOpen: () => current === studio,
    toast,
    render: () => render(studio),
    renderPreview: () => renderPreview(studio),
    choosePicture: (variant, file) => choosePicture(studio, variant, file),
    removePicture: (variant) => removePicture(studio, variant),
    openNameplates: () => openNameplates(studio),
  };
  studio.onKey = (event) => onKey(studio, event);
  return studio;
}

function renderPreview(studio) {
  if (!studio.isOpen() || !studio.previewHost) return;
  const pictures = { avatar: shownPicture(studio, 'avatar'), banner: shownPicture(studio, 'banner') };
  studio.previewHost.replaceChildren(identityCard(studio.profile, studio.style, false, pictures));
}

// Rebuilds the three columns, keeping where each one was scrolled and the
// focused control (found again by its option key).
function render(studio) {
  if (!studio.isOpen() || !studio.style) return;
  const scrolled = (selector) => studio.body.querySelector(selector)?.scrollTop ?? 0;
  const keep = { nav: scrolled('.ps-editor-nav'), right: scrolled('.ps-right-content'), body: studio.body.scrollTop };
  const focused = studio.body.contains(document.activeElement) ? document.activeElement?.dataset?.option : undefined;

  const nav = editorColumn(studio);
  const right = boardColumn(studio);
  studio.body.replaceChildren(nav, previewColumn(studio), right);
  renderPreview(studio);

  nav.scrollTop = keep.nav;
  right.scrollTop = keep.right;
  studio.body.scrollTop = keep.body;
  if (focused) {
    const again = [...studio.body.querySelectorAll('[data-option]')].find((node) => node.dataset.option === focused);
    again?.focus({ preventScroll: true });
  }
}

async function choosePicture(studio, variant, file) {
  try {
    const editor = window.VelmoImageEditor;
    if (typeof editor?.cropFile !== 'function') throw new Error(NO_EDITOR);
    const cropped = await editor.cropFile(file, variant);
    // A crop that ends after its studio closed, or after a newer opening,
    // belongs to nobody.
    if (!studio.isOpen()) return;
    revokePreview(studio, variant);
    studio.pending[variant] = cropped;
    studio.previews[variant] = URL.createObjectURL(cropped);
    render(studio);
  } catch (error) {
    if (error?.message !== CANCELLED && studio.isOpen()) toast(error?.message || 'Could not crop image');
  }
}

function removePicture(studio, variant) {
  revokePreview(studio, variant);
  studio.pending[variant] = null;
  render(studio);
}

// The picker belongs to this opening: it goes when the studio goes.
function openNameplates(studio) {
  const plates = window.VelmoNameplates;
  if (typeof plates?.openPicker !== 'function') return;
  studio.nameplates = plates.openPicker({
    value: studio.style.nameplate,
    person: studio.profile,
    avatarUrl: shownPicture(studio, 'avatar') ?? undefined,
    onApply: (id) => {
      if (!studio.isOpen()) return;
      studio.style.nameplate = id;
      render(studio);
    },
  });
}

// Saved pictures are read once per opening and reused by every rebuild.
function loadSavedPictures(studio) {
  const getMediaBlob = core()?.getMediaBlob;
  if (typeof getMediaBlob !== 'function') return;
  for (const variant of VARIANTS) {
    if (!studio.profile[`${variant}_rev`]) continue;
    getMediaBlob(mediaPath(studio.profile.id, variant))
      .then((url) => {
        if (!url) return;
        if (!studio.isOpen()) {
          URL.revokeObjectURL(url);
          return;
        }
        studio.saved[variant] = url;
        renderPreview(studio);
      })
      .catch(() => {});
  }
}

// The crop editor and the nameplate picker above the studio take their own
// keys; the studio stands still while either is open.
function onKey(studio, event) {
  if (!studio.isOpen() || document.querySelector('.velmo-crop-overlay, .np-overlay')) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopImmediatePropagation();
    close();
  } else if (event.key === 'Tab') {
    event.preventDefault();
    cycleFocus(studio.dialog, FOCUS_STOPS, event.shiftKey);
  }
}

export function closeNow() {
  const studio = current;
  if (!studio) return;
  current = null;
  studio.nameplates?.close?.();
  document.removeEventListener('keydown', studio.onKey, true);
  studio.dialog.remove();
  studio.backdrop.remove();
  document.body.classList.remove('profile-studio-open');
  for (const variant of VARIANTS) {
    revokePreview(studio, variant);
    if (studio.saved[variant]) URL.revokeObjectURL(studio.saved[variant]);
  }
  studio.saved = {};
  studio.pending = {};
  studio.style = null;
  const back = studio.returnFocus;
  if (back && back.isConnected && typeof back.focus === 'function') back.focus();
}

export function close() {
  const studio = current;
  if (!studio) return;
  if (studio.style && hasUnsavedChanges(studio.style, studio.baseline, studio.pending)) {
    if (!window.confirm('Discard your unsaved profile changes?')) return;
  }
  closeNow();
}

// While a save runs the body takes no edits: the save sends what the studio
// held when it started and then closes, and an edit made meanwhile would be
// lost without a word.
function showSaving(studio, saving) {
  studio.saving = saving;
  studio.saveButton.disabled = saving;
  studio.saveButton.textContent = saving ? 'Saving…' : 'Save changes';
  studio.body.inert = saving;
  studio.body.setAttribute('aria-busy', String(saving));
}

export async function save() {
  const studio = current;
  if (!studio || !studio.style || studio.saving) return;
  showSaving(studio, true);
  const connected = core();
  const id = studio.profile.id;
  const style = structuredClone(studio.style);
  try {
    const displayName = checkDisplayName(studio.profile.display_name);
    const about = String(studio.profile.about ?? '').trim();
    await connected.request('/v1/profile', 'PATCH', { displayName, about, status: studio.profile.status || 'available' });
    await connected.request('/v1/profile-style', 'PATCH', style);
    for (const variant of VARIANTS) {
      if (!Object.hasOwn(studio.pending, variant)) continue;
      const file = studio.pending[variant];
      if (file === null) await connected.deleteMedia('user', id, variant);
      else await connected.uploadMedia('user', id, variant, file);
    }
    const profile = await connected.refreshProfile();
    window.VelmoIdentity?.publishSelf?.(style, profile);
    if (current === studio) closeNow();
    toast('Profile saved and synced to Velmo');
    if (window.VelmoProfileStudio) window.VelmoProfileStudio.lastSaved = style;
  } catch (error) {
    toast(`Could not finish saving: ${error?.message || 'Please retry'}`);
  } finally {
    showSaving(studio, false);
  }
}

export async function open() {
  if (current) {
    current.saveButton.focus();
    return;
  }
  const me = core()?.getState?.().me;
  if (!me) return;
  const studio = createStudio(me);
  current = studio;
  studio.dialog = buildDialog(studio);
  studio.backdrop = el('div', 'velmo-settings-backdrop');
  studio.backdrop.setAttribute('aria-hidden', 'true');
  studio.backdrop.addEventListener('click', () => close());
  document.body.classList.add('profile-studio-open');
  document.body.append(studio.backdrop, studio.dialog);
  document.addEventListener('keydown', studio.onKey, true);

  let answer;
  try {
    answer = await core().request('/v1/profile-style');
  } catch (error) {
    if (!studio.isOpen()) return;
    toast(error?.message || "Couldn't load profile preferences");
    closeNow();
    return;
  }
  if (!studio.isOpen()) return;
  // The stored record may be incomplete or hold wrongly typed fields; each
  // such field falls back to its default alone.
  studio.style = workingStyle(safe(answer?.style));
  studio.baseline = JSON.stringify(studio.style);
  loadSavedPictures(studio);
  render(studio);
  studio.closeButton.focus();
}
