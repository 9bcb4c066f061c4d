// Image crop editor: frames a picture before it is uploaded as an avatar,
// banner or icon, and encodes the framed part at a fixed size under the
// upload cap. Animated GIFs and types it cannot edit pass through unchanged.
// Publishes window.VelmoImageEditor.
import { runEditor } from './editor.js';
import { cropSpec, EDITABLE_TYPES } from './geometry.js';

const GIF_NOTE = "Animated GIFs are kept as uploaded. Frame-by-frame cropping isn't available yet.";
const UNREADABLE = 'Unable to read that image. Try PNG, JPEG, or WebP.';

// The call in progress, held from its first moment, decoding included, so
// that two quick calls never open two editors.
let running = null;

// The picture being cropped belongs to the account: a session that ends,
// however it ends, ends the editor as a cancel does, and frees it for the
// next account.
document.addEventListener('velmo:session', (event) => {
  if (event.detail?.signedIn === false) running?.abort();
});

function toast(text) {
  window.VelmoConnected?.toast?.(text);
}

// A decoded picture and how to let it go again.
async function decode(file) {
  if (typeof createImageBitmap === 'function') {
    const bitmap = await createImageBitmap(file);
    return { source: bitmap, width: bitmap.width, height: bitmap.height, release: () => bitmap.close() };
  }
  const url = URL.createObjectURL(file);
  const image = new Image();
  image.src = url;
  try {
    await image.decode();
  } catch (error) {
    URL.revokeObjectURL(url);
    throw error;
  }
  return { source: image, width: image.naturalWidth, height: image.naturalHeight, release: () => URL.revokeObjectURL(url) };
}

async function cropFile(file, variant = 'avatar') {
  if (!file) throw new Error('Choose an image first');
  if (file.type === 'image/gif') {
    toast(GIF_NOTE);
    return file;
  }
  if (!EDITABLE_TYPES.includes(file.type)) return file;
  if (running) throw new Error('Finish editing the current picture first');
  const call = new AbortController();
  running = call;
  try {
    let picture;
    try {
      picture = await decode(file);
    } catch {
      throw new Error(UNREADABLE);
    }
    if (!picture.width || !picture.height) {
      picture.release();
      throw new Error(UNREADABLE);
    }
    return await runEditor({ picture, spec: cropSpec(variant), fileName: file.name, toast, signal: call.signal });
  } finally {
    running = null;
  }
}

window.VelmoImageEditor = { cropFile };
