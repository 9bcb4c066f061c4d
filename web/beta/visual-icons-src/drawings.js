// The line icons: paths on a 24 by 24 grid, stroked in the text colour.
const SVG = 'http://www.w3.org/2000/svg';

export const DRAWINGS = {
  home: ['M3.5 11 12 4l8.5 7', 'M5.5 9.5V20h13V9.5', 'M10 20v-5.5h4V20'],
  plus: ['M12 5v14', 'M5 12h14'],
  servers: ['M4 4.5h16v6H4z', 'M4 13.5h16v6H4z', 'M7.5 7.5h.01', 'M7.5 16.5h.01'],
  join: ['M14 4h4.5A1.5 1.5 0 0 1 20 5.5v13a1.5 1.5 0 0 1-1.5 1.5H14', 'M3.5 12H15', 'M11 8l4 4-4 4'],
  chat: ['M4 5.5h16v10.5H10l-4.5 3.5V16H4z', 'M8 9.5h8', 'M8 12.5h5'],
  friends: ['M9.5 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z', 'M3 20a6.5 6.5 0 0 1 13 0', 'M19 8v6', 'M16 11h6'],
  search: ['M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13z', 'M15.5 15.5 20 20'],
  details: ['M4 5h16v14H4z', 'M14.5 5v14', 'M17 9h.01'],
  mic: ['M12 3.5a3 3 0 0 0-3 3V12a3 3 0 0 0 6 0V6.5a3 3 0 0 0-3-3z', 'M5.5 11.5a6.5 6.5 0 0 0 13 0', 'M12 18v2.5'],
  headphones: ['M4 17v-4a8 8 0 0 1 16 0v4', 'M4 15h3v5H5.5A1.5 1.5 0 0 1 4 18.5z', 'M20 15h-3v5h1.5a1.5 1.5 0 0 0 1.5-1.5z'],
  settings: [
    'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z',
    'M19 12a7 7 0 0 0-.1-1.2l2-1.5-2-3.4-2.3.9a7 7 0 0 0-2.1-1.2L14 3h-4l-.5 2.6a7 7 0 0 0-2.1 1.2l-2.3-.9-2 3.4 2 1.5a7 7 0 0 0 0 2.4l-2 1.5 2 3.4 2.3-.9a7 7 0 0 0 2.1 1.2L10 21h4l.5-2.6a7 7 0 0 0 2.1-1.2l2.3.9 2-3.4-2-1.5c.07-.4.1-.8.1-1.2z',
  ],
  shield: ['M12 3.5 19 6v5.5c0 4.2-3 7.6-7 9-4-1.4-7-4.8-7-9V6z', 'M9 12l2 2 4-4'],
  theme: ['M19.5 14.5A8 8 0 0 1 9.5 4.5a8 8 0 1 0 10 10z'],
  more: ['M5.5 12h.01', 'M12 12h.01', 'M18.5 12h.01'],
  speaker: ['M4 9.5h3.5L12 5.5v13l-4.5-4H4z', 'M15.5 9a4 4 0 0 1 0 6', 'M18 6.5a7.5 7.5 0 0 1 0 11'],
  hash: ['M9.5 4 8 20', 'M16 4l-1.5 16', 'M4.5 9h15', 'M4 15h15'],
  arrow: ['M5 12h14', 'M13 6l6 6-6 6'],
  camera: ['M3.5 7.5h12v9h-12z', 'M15.5 11 20.5 8v8l-5-3z'],
};

const SLASH = 'M4 4l16 16';

// An icon element; a name outside the set draws the chat icon.
export function drawIcon(name, slashed = false) {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [key, value] of [['viewBox', '0 0 24 24'], ['fill', 'none'], ['stroke', 'currentColor'], ['stroke-width', '1.7'],
    ['stroke-linecap', 'round'], ['stroke-linejoin', 'round'], ['aria-hidden', 'true'], ['focusable', 'false'], ['class', 'velmo-icon']]) {
    svg.setAttribute(key, value);
  }
  const paths = DRAWINGS[name] ?? DRAWINGS.chat;
  for (const d of slashed ? [...paths, SLASH] : paths) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}
