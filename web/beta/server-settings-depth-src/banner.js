// The server banner: palettes, what a banner draws, and turning a picture
// into a 960 × 240 banner small enough to store with the server.

export const PALETTES = {
  ivory: ['#dcded6', '#f5f7f2'],
  coral: ['#eb4e8e', '#ff96b0'],
  sunset: ['#e6473e', '#f5a459'],
  gold: ['#d4a41b', '#fff1a1'],
  orchid: ['#78449d', '#c88ddb'],
  sky: ['#2190e8', '#71e6ef'],
  mint: ['#2cbba6', '#a5eee2'],
  forest: ['#315c17', '#89b54c'],
  slate: ['#242c38', '#656f7b'],
};

// Only this exact shape reaches CSS, so a stored value can never end the url().
const SAFE_BANNER = /^data:image\/(webp|jpeg|png);base64,[A-Za-z0-9+/=]+$/;

export const BANNER_WIDTH = 960;
export const BANNER_HEIGHT = 240;
export const BANNER_MAX_CHARS = 160000;
export const MAX_FILE_BYTES = 7 * 1048576;
const QUALITIES = [0.9, 0.75, 0.6, 0.45, 0.3, 0.2];
const TYPES = ['image/webp', 'image/jpeg'];
export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

export function bannerBackground(profile) {
  const data = typeof profile?.bannerData === 'string' ? profile.bannerData : '';
  if (data && SAFE_BANNER.test(data)) return { image: `url("${data}")`, picture: true };
  const [from, to] = Object.hasOwn(PALETTES, profile?.bannerColor ?? '') ? PALETTES[profile.bannerColor] : PALETTES.ivory;
  return { image: `linear-gradient(135deg, ${from}, ${to})`, picture: false };
}

// The centred 4:1 part of a picture, as a source rectangle.
export function cropRect(width, height) {
  const k = Math.max(BANNER_WIDTH / width, BANNER_HEIGHT / height);
  const sw = BANNER_WIDTH / k;
  const sh = BANNER_HEIGHT / k;
  return { sx: (width - sw) / 2, sy: (height - sh) / 2, sw, sh };
}

// The first encoding that really has the asked type and fits; null when none does.
export function pickEncoding(encode) {
  for (const type of TYPES) {
    for (const quality of QUALITIES) {
      const url = encode(type, quality);
      if (url.startsWith(`data:${type};base64,`) && url.length < BANNER_MAX_CHARS) return url;
    }
  }
  return null;
}

export async function cropBanner(file) {
  if (!PICTURE_TYPES.includes(file.type)) throw new Error('Select PNG, JPG, or WebP');
  if (file.size > MAX_FILE_BYTES) throw new Error('Image must be under 7 MB');
  const bitmap = await createImageBitmap(file);
  const canvas = document.createElement('canvas');
  canvas.width = BANNER_WIDTH;
  canvas.height = BANNER_HEIGHT;
  const { sx, sy, sw, sh } = cropRect(bitmap.width, bitmap.height);
  canvas.getContext('2d').drawImage(bitmap, sx, sy, sw, sh, 0, 0, BANNER_WIDTH, BANNER_HEIGHT);
  bitmap.close();
  const url = pickEncoding((type, quality) => canvas.toDataURL(type, quality));
  if (!url) throw new Error('The artwork could not be compressed below 120 KiB');
  return url;
}

// Tagline as typed, tag upper-cased, traits trimmed with empty ones dropped;
// every other field of the profile is kept.
export function deriveProfile(profile, { tagline, tag, traits }) {
  return {
    ...profile,
    tagline,
    serverTag: tag.toUpperCase(),
    traits: traits.map((trait) => trait.trim()).filter(Boolean),
  };
}
