// The server icon picker: GIFs up to 64 KiB are kept as they are (animation
// and all); other pictures go through the crop editor and are re-encoded as
// a 256 × 256 WebP at the best quality that fits in 64 KiB.
import { el, userText } from '../free-src/dom.js';
import { button, clearError, showError } from './frame.js';
import { tileLetters } from './guides.js';

export const ICON_MAX_BYTES = 65536;
const FILE_MAX_BYTES = 10 * 1024 * 1024;
const ICON_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'];
const ICON_SIDE = 256;
const WEBP_QUALITIES = [0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3];

function readDataUrl(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error('Unable to read image'));
    reader.readAsDataURL(blob);
  });
}

const encode = (canvas, quality) => new Promise((resolve) => { canvas.toBlob(resolve, 'image/webp', quality); });

async function drawSquare(picture) {
  const bitmap = await createImageBitmap(picture);
  const canvas = document.createElement('canvas');
  canvas.width = ICON_SIDE;
  canvas.height = ICON_SIDE;
  canvas.getContext('2d').drawImage(bitmap, 0, 0, ICON_SIDE, ICON_SIDE);
  bitmap.close?.();
  return canvas;
}

// The icon as a data address, or null when no file was chosen.
export async function pickIcon(file) {
  if (!file) return null;
  if (file.size > FILE_MAX_BYTES) throw new Error('Choose an image smaller than 10 MB');
  if (!ICON_TYPES.includes(file.type)) throw new Error('Choose PNG, JPEG, WebP or GIF');
  if (file.type === 'image/gif') {
    if (file.size > ICON_MAX_BYTES) throw new Error('Animated icons must be under 64 KiB. Use PNG or JPEG to crop a larger picture.');
    return readDataUrl(file);
  }
  const cropped = await window.VelmoFeatures.cropFile(file, 'server-icon');
  const canvas = await drawSquare(cropped);
  for (const quality of WEBP_QUALITIES) {
    const blob = await encode(canvas, quality);
    if (blob && blob.size <= ICON_MAX_BYTES) return readDataUrl(blob);
  }
  throw new Error('Try a simpler or smaller icon');
}

// Fills an icon tile: the icon, or two letters of the name as typed.
export function fillIconTile(tile, icon, name) {
  if (icon) {
    const image = el('img');
    image.src = icon;
    image.alt = 'Server icon';
    tile.replaceChildren(image);
  } else {
    tile.replaceChildren(userText('span', null, tileLetters(name)));
  }
}

// The picker's controls. `holder.icon` is the current icon ("" for none);
// `onChange` redraws the caller's preview.
export function imageInput(holder, onChange) {
  const wrap = el('div', 'server-icon-picker');
  const label = el('label', 'form-label', 'Server icon (optional)');
  label.htmlFor = 'serverIcon';
  const input = el('input', 'server-icon-input');
  input.type = 'file';
  input.id = 'serverIcon';
  input.accept = ICON_TYPES.join(',');
  input.setAttribute('aria-label', 'Choose a server icon image');
  const hint = el('p', 'server-hint', 'Drag and zoom before applying. Animated GIFs are preserved up to 64 KiB.');
  const remove = button('Remove icon', 'button server-remove-icon');
  const sync = () => { remove.disabled = !holder.icon; };
  remove.addEventListener('click', () => {
    holder.icon = '';
    sync();
    onChange();
  });
  input.addEventListener('change', async () => {
    input.disabled = true;
    try {
      const icon = await pickIcon(input.files?.[0]);
      if (icon !== null) {
        clearError();
        holder.icon = icon;
        sync();
        onChange();
      }
    } catch (error) {
      // The dialog can go while the crop editor is open (the session ended):
      // its error then belongs nowhere, least of all in a toast.
      if (input.isConnected) showError(error);
    } finally {
      input.disabled = false;
      input.value = '';
    }
  });
  sync();
  wrap.append(label, input, hint, remove);
  return wrap;
}
