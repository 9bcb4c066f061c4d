// The room styles of a call and their scene definitions, with the page-free
// rules of the scene surface: seats that stay put, voice keys, the summary
// and state texts, and fitting a picture into its area.

export const CAPACITY = 10;
export const THEME_KEY = 'velmo-voice-space-theme';
export const DEFAULT_THEME = 'living';

// In picker order.
export const THEMES = [
  ['living', 'Gaming Lounge'],
  ['office', 'Office'],
  ['poker', 'Poker Room'],
  ['classic', 'Classic'],
];

// Seats: [left %, top %] of each seat's centre within the picture.
const SCENES = {
  living: {
    name: 'Gaming Lounge',
    photo: './assets/voice-scenes/gaming-lounge-clean.avif',
    ratio: 1690 / 931,
    positions: [[33, 36], [45, 36], [58, 36], [71, 36], [16, 52], [85, 50], [36, 68], [68, 68], [23, 80], [79, 80]],
  },
  office: {
    name: 'Office',
    photo: './assets/voice-scenes/office.avif',
    ratio: 900 / 563,
    positions: [[36, 29], [50, 29], [64, 29], [24, 48], [76, 48], [36, 70], [50, 70], [64, 70], [20, 72], [80, 72]],
  },
  poker: {
    name: 'Poker Room',
    photo: './assets/voice-scenes/poker-room-clean.avif',
    ratio: 1690 / 931,
    positions: [[34, 26], [50, 26], [66, 26], [19, 41], [81, 41], [25, 62], [40, 74], [59, 74], [75, 62], [50, 87]],
  },
};

export const isTheme = (value) => THEMES.some(([theme]) => theme === value);

export function getScene(theme) {
  const scene = Object.prototype.hasOwnProperty.call(SCENES, theme) ? SCENES[theme] : null;
  return scene ? { name: scene.name, photo: scene.photo, positions: scene.positions.map((p) => [...p]) } : null;
}

export const sceneRatio = (theme) => (SCENES[theme] || SCENES.living).ratio;

// The key a person's speaking state is reported under.
export function voiceKey(person) {
  if (person.signalKey) return String(person.signalKey);
  if (person.me) return 'self';
  return person.id ? String(person.id) : '';
}

// The key a person keeps their seat under: the user id outlives peer ids.
export function seatKey(person) {
  if (person.id) return String(person.id);
  if (person.signalKey) return String(person.signalKey);
  if (person.me) return 'self';
  return String(person.name || '');
}

export const roomKey = (config) => String(config.roomId || config.roomName || 'voice');

// Updates a room's seat map (person key -> seat 0..9) for the people now in
// it and answers their seats in the given order. Those who stay keep their
// seat; newcomers take the lowest free seat.
export function assignSeats(seats, people) {
  const present = people.slice(0, CAPACITY);
  const keys = present.map(seatKey);
  for (const key of [...seats.keys()]) if (!keys.includes(key)) seats.delete(key);
  const used = new Set(seats.values());
  for (const key of keys) {
    if (seats.has(key)) continue;
    let seat = 0;
    while (used.has(seat)) seat += 1;
    seats.set(key, seat);
    used.add(seat);
  }
  return keys.map((key) => seats.get(key));
}

export function summaryText({ joined, connected }, count) {
  const shown = `${Math.min(count, CAPACITY)}/${CAPACITY} in voice`;
  if (!joined) return shown;
  return `${connected ? 'Connected' : 'Connecting'} · ${shown}`;
}

export function stateText({ speaking, muted, streaming, key }) {
  if (speaking) return 'Speaking';
  if (muted) return 'Muted';
  if (streaming) return 'Streaming';
  if (key === 'self') return 'You';
  return 'In voice';
}

// The largest box of the ratio that fits the area.
export function fitBox(width, height, ratio) {
  const w = Math.max(0, Math.min(width, height * ratio));
  return { width: w, height: w / ratio };
}
