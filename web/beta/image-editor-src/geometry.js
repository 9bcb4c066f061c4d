// The crop editor's page-free rules: the frame each variant gets, where the
// picture is drawn for a zoom and offset, zoom rounding, the encoding ladder
// and the output file's name. node:test loads this module directly.

export const STAGE = { width: 600, height: 430 };
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 4;
// Tried in this order until one encoding fits the size cap.
export const QUALITIES = [0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3];
export const OUTPUT_TYPE = 'image/webp';
export const EDITABLE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

// The encoder may answer with another type than the one asked for (some web
// views have no WebP encoder and return PNG); these are the ones we can label
// honestly and the backend accepts.
const EXTENSIONS = { 'image/webp': '.webp', 'image/png': '.png', 'image/jpeg': '.jpg' };

const BANNER_VARIANTS = ['banner', 'server-banner', 'group-banner', 'community-banner'];
const ICON_VARIANTS = ['server-icon', 'group-icon', 'community-icon'];

const KINDS = {
  banner: {
    frame: { width: 525, height: 200 },
    output: { width: 840, height: 320 },
    preview: { width: 294, height: 112 },
    cap: 819200,
    title: 'Edit banner',
    stageLabel: 'Banner crop: drag image to adjust',
    previewTitle: 'BANNER PREVIEW',
    description: 'Your banner will be displayed in a wide format. Keep important details inside the frame.',
  },
  icon: {
    frame: { width: 332, height: 332 },
    output: { width: 360, height: 360 },
    preview: { width: 174, height: 174 },
    cap: 262144,
    title: 'Edit server icon',
    stageLabel: 'Server icon crop: drag image to adjust',
    previewTitle: 'SERVER ICON PREVIEW',
    description: 'This is how your server icon will appear with rounded corners. Keep your artwork inside the square.',
  },
  avatar: {
    frame: { width: 332, height: 332 },
    output: { width: 360, height: 360 },
    preview: { width: 174, height: 174 },
    cap: 262144,
    title: 'Edit profile picture',
    stageLabel: 'Profile picture crop: drag image to adjust',
    previewTitle: 'AVATAR PREVIEW',
    description: 'Your profile image will be displayed in a circular avatar. Keep the subject inside the circle.',
  },
};

export function kindOf(variant) {
  if (BANNER_VARIANTS.includes(variant)) return 'banner';
  if (ICON_VARIANTS.includes(variant)) return 'icon';
  return 'avatar';
}

// Everything the editor needs to know about one variant; the frame is
// centred on the stage.
export function cropSpec(variant) {
  const kind = kindOf(variant);
  const spec = KINDS[kind];
  const frame = {
    ...spec.frame,
    x: (STAGE.width - spec.frame.width) / 2,
    y: (STAGE.height - spec.frame.height) / 2,
  };
  return { ...spec, kind, frame };
}

// Two decimals, within 1 to 4; anything unreadable counts as 1.
export function roundZoom(value) {
  const number = Number(value);
  if (!Number.isFinite(number)) return MIN_ZOOM;
  const rounded = Math.round(number * 100) / 100;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, rounded));
}

// At zoom 1 the picture just covers the frame.
export function baseScale(picture, frame) {
  return Math.max(frame.width / picture.width, frame.height / picture.height);
}

// How far the picture may move from the centre in one axis before the frame
// would show past its edge.
function clampAxis(offset, drawn, frame) {
  const room = drawn > frame ? (drawn - frame) / 2 : 0;
  // `|| 0` turns -0 and NaN into a plain 0.
  return Math.min(room, Math.max(-room, offset)) || 0;
}

export function clampOffset(offset, size, frame) {
  return {
    x: clampAxis(offset.x, size.width, frame.width),
    y: clampAxis(offset.y, size.height, frame.height),
  };
}

// Where the picture lands on the stage: its rectangle, and the offset after
// clamping (which the editor keeps, so a drag past the edge does not build up).
export function placePicture(picture, frame, zoom, offset) {
  const scale = baseScale(picture, frame) * zoom;
  const size = { width: picture.width * scale, height: picture.height * scale };
  const clamped = clampOffset(offset, size, frame);
  return {
    offset: clamped,
    rect: {
      x: (STAGE.width - size.width) / 2 + clamped.x,
      y: (STAGE.height - size.height) / 2 + clamped.y,
      width: size.width,
      height: size.height,
    },
  };
}

// The picture's rectangle on a canvas that the frame's content fills exactly
// (the preview and the output).
export function frameToCanvas(rect, frame, canvas) {
  const sx = canvas.width / frame.width;
  const sy = canvas.height / frame.height;
  return {
    x: (rect.x - frame.x) * sx,
    y: (rect.y - frame.y) * sy,
    width: rect.width * sx,
    height: rect.height * sy,
  };
}

export function zoomProgress(zoom) {
  return `${(((zoom - MIN_ZOOM) / (MAX_ZOOM - MIN_ZOOM)) * 100).toFixed(2)}%`;
}

export function extensionFor(type) {
  return Object.hasOwn(EXTENSIONS, type) ? EXTENSIONS[type] : null;
}

// The input's name with its last extension replaced by the one of the type
// the encoder really produced.
export function outputName(name, type) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  const base = dot >= 0 ? text.slice(0, dot) : text;
  return `${base || 'image'}${extensionFor(type) ?? '.webp'}`;
}

// Encodes at falling quality until an answer fits the cap. `encode(quality)`
// resolves with a blob or null. An answer of a type we cannot label honestly
// ends the attempts at once: lower quality would not change it.
export async function encodeWithinCap(encode, cap) {
  for (const quality of QUALITIES) {
    const blob = await encode(quality);
    if (!blob) continue;
    if (!extensionFor(blob.type)) throw new Error("Image conversion isn't available");
    if (blob.size <= cap) return { blob, quality };
  }
  throw new Error('Unable to compress this picture. Try a smaller image.');
}
