// Draws the voice-space scene pictures (a gaming lounge, a meeting room seen
// from above and a poker room) as SVG, renders them with rsvg-convert and
// encodes them as 8-bit AVIF with avifenc, into web/beta/assets/voice-scenes/.
// The pictures show no people; the two "marker" variants paint round
// empty-seat markers at the seats the client uses.
//   node scripts/scene-pictures.mjs [--force]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { getScene } from '../web/beta/call-src/scenes.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outDir = path.join(root, 'web/beta/assets/voice-scenes');
const sources = [fileURLToPath(import.meta.url), path.join(root, 'web/beta/call-src/scenes.js')];

// Front views are drawn on a 1690 x 931 board, the office on 900 x 563.
const WIDE = { w: 1690, h: 931 };
const OFFICE = { w: 900, h: 563 };

const rect = (x, y, w, h, fill, extra = '') => `<rect x="${x}" y="${y}" width="${w}" height="${h}" fill="${fill}" ${extra}/>`;
const ellipse = (cx, cy, rx, ry, fill, extra = '') => `<ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}" fill="${fill}" ${extra}/>`;
const circle = (cx, cy, r, fill, extra = '') => `<circle cx="${cx}" cy="${cy}" r="${r}" fill="${fill}" ${extra}/>`;
const pathOf = (d, fill, extra = '') => `<path d="${d}" fill="${fill}" ${extra}/>`;
const repeat = (count, draw) => Array.from({ length: count }, (_, i) => draw(i)).join('');

function svg({ w, h }, body, defs = '') {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${w} ${h}" width="${w}" height="${h}" preserveAspectRatio="none"><defs>${defs}</defs>${body}</svg>`;
}

function lounge() {
  const defs = `
    <radialGradient id="amber" cx="50%" cy="35%" r="60%"><stop offset="0" stop-color="#f2a54a" stop-opacity=".45"/><stop offset="1" stop-color="#f2a54a" stop-opacity="0"/></radialGradient>
    <linearGradient id="wall" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#222428"/><stop offset="1" stop-color="#34363b"/></linearGradient>
    <linearGradient id="floor" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#5a3c27"/><stop offset="1" stop-color="#7a5435"/></linearGradient>
    <radialGradient id="screenGlow" cx="50%" cy="50%" r="50%"><stop offset="0" stop-color="#4c7fd1" stop-opacity=".35"/><stop offset="1" stop-color="#4c7fd1" stop-opacity="0"/></radialGradient>`;
  const planks = repeat(9, (i) => `<line x1="0" y1="${575 + i * 42}" x2="1690" y2="${575 + i * 42}" stroke="#4a3120" stroke-width="3"/>`)
    + repeat(14, (i) => `<line x1="${(i * 131 + (i % 2) * 60) % 1690}" y1="${575 + (i % 9) * 42}" x2="${(i * 131 + (i % 2) * 60) % 1690}" y2="${617 + (i % 9) * 42}" stroke="#4a3120" stroke-width="3"/>`);
  const body = [
    rect(0, 0, 1690, 575, 'url(#wall)'),
    rect(0, 0, 1690, 575, 'url(#amber)'),
    rect(0, 575, 1690, 356, 'url(#floor)'),
    planks,
    rect(0, 560, 1690, 16, '#1b1c1f'),
    // Warm strip light above the sofa.
    rect(470, 120, 750, 8, '#ffc46b', 'rx="4"'), rect(470, 128, 750, 60, '#f2a54a', 'opacity=".12"'),
    // Wall screen at the left.
    ellipse(270, 250, 240, 150, 'url(#screenGlow)'),
    rect(110, 160, 320, 185, '#0d1116', 'rx="8" stroke="#3a3f47" stroke-width="8"'),
    rect(126, 176, 288, 153, '#1a2a44', 'rx="3"'), pathOf('M126 300 L220 230 L300 280 L414 200 L414 329 L126 329Z', '#24406b'),
    // Desk with a gaming chair at the right.
    rect(1520, 250, 150, 95, '#0d1116', 'rx="6" stroke="#3a3f47" stroke-width="6"'), rect(1585, 345, 20, 45, '#2b2d31'),
    rect(1480, 390, 210, 22, '#6b4a32', 'rx="4"'), rect(1495, 412, 14, 160, '#3b2a1d'), rect(1660, 412, 14, 160, '#3b2a1d'),
    pathOf('M1600 330 q40 -10 70 0 v170 h-70z', '#b3262f'), rect(1585, 495, 100, 26, '#1d1e22', 'rx="10"'), rect(1628, 521, 14, 50, '#1d1e22'),
    // Green rug.
    ellipse(845, 735, 600, 150, '#2f5a3f'), ellipse(845, 735, 560, 130, 'none', 'stroke="#3f7352" stroke-width="6"'),
    // Long dark sofa with two olive cushions.
    rect(450, 215, 790, 150, '#2a2c31', 'rx="34"'),
    rect(470, 330, 750, 120, '#323439', 'rx="22"'),
    rect(405, 260, 95, 210, '#26282c', 'rx="34"'), rect(1190, 260, 95, 210, '#26282c', 'rx="34"'),
    rect(520, 240, 130, 95, '#6b7038', 'rx="20" transform="rotate(-6 585 287)"'),
    rect(1040, 240, 130, 95, '#6b7038', 'rx="20" transform="rotate(6 1105 287)"'),
    rect(470, 450, 750, 18, '#1d1e22', 'rx="6"'),
    // Beanbags at each side.
    pathOf('M160 560 q-20 -130 110 -150 q130 20 110 150 q-110 40 -220 0z', '#1f2126'), ellipse(270, 470, 70, 28, '#2c2f35'),
    pathOf('M1330 545 q-20 -130 110 -150 q130 20 110 150 q-110 40 -220 0z', '#1f2126'), ellipse(1440, 455, 70, 28, '#2c2f35'),
    // Low wooden coffee table with a controller.
    rect(650, 545, 390, 34, '#8a5a36', 'rx="10"'), rect(670, 579, 18, 60, '#5e3c23'), rect(1002, 579, 18, 60, '#5e3c23'),
    pathOf('M805 548 q10 -22 40 -18 q30 -4 40 18 q4 12 -10 14 q-12 0 -18 -8 h-24 q-6 8 -18 8 q-14 -2 -10 -14z', '#1b1d22'),
    circle(825, 540, 4, '#4fb37a'), circle(865, 540, 4, '#d65050'),
    // Ottomans: olive at the left, charcoal at the right.
    rect(540, 630, 140, 70, '#6b7038', 'rx="22"'), ellipse(610, 632, 70, 16, '#7d8344'),
    rect(1080, 630, 140, 70, '#3a3c41', 'rx="22"'), ellipse(1150, 632, 70, 16, '#46484e'),
  ].join('');
  return { board: WIDE, defs, body };
}

function office() {
  const defs = `<linearGradient id="window" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#a9d6e8"/><stop offset="1" stop-color="#e6f6fb"/></linearGradient>`;
  const planks = repeat(16, (i) => `<line x1="${30 + i * 48}" y1="30" x2="${30 + i * 48}" y2="533" stroke="#c9a877" stroke-width="2"/>`);
  const chair = (cx, cy, angle) => `<g transform="rotate(${angle} ${cx} ${cy})">${rect(cx - 28, cy - 20, 56, 42, '#8fae8b', 'rx="10"')}${rect(cx - 26, cy - 30, 52, 12, '#6f8f6b', 'rx="6"')}</g>`;
  const plant = (cx, cy) => circle(cx, cy, 30, '#2f6b3a') + circle(cx - 10, cy - 8, 16, '#3f8a4a') + circle(cx + 12, cy + 6, 14, '#4e9c55') + circle(cx, cy, 8, '#6b4a32');
  const body = [
    rect(0, 0, 900, 563, '#1f4d4f'),
    rect(30, 30, 770, 503, '#d8b98c'),
    planks,
    // Tall windows on the right wall.
    repeat(3, (i) => rect(806, 60 + i * 160, 70, 130, 'url(#window)', 'stroke="#153a3c" stroke-width="6"')),
    // Wall screen at the top.
    rect(320, 34, 260, 20, '#101418', 'rx="4"'), rect(330, 38, 240, 12, '#2a4a6b', 'rx="2"'),
    // Dark teal oval rug and the light-wood table.
    ellipse(450, 281, 330, 200, '#1d5a57'), ellipse(450, 281, 310, 182, 'none', 'stroke="#2a716c" stroke-width="4"'),
    // Chairs: three above, three below, one at each end.
    chair(324, 163, 0), chair(450, 163, 0), chair(576, 163, 0),
    chair(324, 399, 180), chair(450, 399, 180), chair(576, 399, 180),
    chair(216, 270, -90), chair(684, 270, 90),
    ellipse(450, 281, 235, 98, '#e3c08f', 'stroke="#b8925f" stroke-width="5"'),
    ellipse(450, 281, 200, 78, 'none', 'stroke="#efd2a6" stroke-width="3" opacity=".6"'),
    rect(420, 270, 60, 22, '#f5f1e8', 'rx="3"'),
    // Plants in the corners.
    plant(72, 72), plant(72, 491), plant(758, 72), plant(758, 491),
  ].join('');
  return { board: OFFICE, defs, body };
}

function poker() {
  const defs = `
    <radialGradient id="lamp" cx="50%" cy="20%" r="55%"><stop offset="0" stop-color="#ffd27a" stop-opacity=".55"/><stop offset="1" stop-color="#ffd27a" stop-opacity="0"/></radialGradient>
    <radialGradient id="felt" cx="50%" cy="45%" r="60%"><stop offset="0" stop-color="#2a8a52"/><stop offset="1" stop-color="#17573a"/></radialGradient>`;
  const shelfRow = (y) => rect(120, y, 560, 10, '#5b3a22') + repeat(9, (i) => rect(140 + i * 58, y - 46 + (i % 3) * 6, 16, 46 - (i % 3) * 6, ['#7a2b2b', '#c9a14a', '#3b6b8a', '#6b8a3b'][i % 4], 'rx="4"'));
  const city = repeat(40, (i) => rect(1395 + (i * 37) % 230, 140 + ((i * 53) % 170), 8, 10, i % 3 ? '#f4d47a' : '#9fc3f0', 'opacity=".85"'));
  const chair = (cx, cy) => rect(cx - 48, cy - 40, 96, 80, '#121316', 'rx="18"') + rect(cx - 40, cy - 58, 80, 26, '#1b1c20', 'rx="12"');
  const chips = (cx, cy, color) => repeat(4, (i) => ellipse(cx, cy - i * 6, 18, 7, color, 'stroke="#fff" stroke-width="2"'));
  const seats = getScene('poker').positions.map(([x, y]) => [x * 16.9, y * 9.31]);
  const body = [
    rect(0, 0, 1690, 931, '#2b1c12'),
    rect(0, 0, 1690, 600, '#3a2618'),
    repeat(12, (i) => rect(i * 142, 0, 6, 600, '#33210f')),
    shelfRow(150), shelfRow(260),
    // Bar at the back.
    rect(120, 330, 620, 90, '#4d3120', 'rx="6"'), rect(110, 320, 640, 16, '#6b4a32', 'rx="4"'),
    // Night-city window and a lounge chair at the right.
    rect(1380, 120, 260, 220, '#101a33', 'stroke="#5b3a22" stroke-width="12"'), city,
    rect(1505, 120, 10, 220, '#5b3a22'),
    pathOf('M1430 540 q0 -120 90 -120 q90 0 90 120 v60 h-180z', '#5a2f24'), rect(1410, 560, 220, 60, '#6e3a2c', 'rx="20"'),
    // Green rug and the lamp's warm light.
    ellipse(845, 560, 720, 300, '#1f4a33'),
    ellipse(845, 420, 700, 420, 'url(#lamp)'),
    // Chairs around the rim, behind the table.
    seats.map(([x, y]) => chair(x, y)).join(''),
    // The table: wooden rail with cup holders, felt, chips and cards.
    ellipse(845, 480, 500, 245, '#6b3f22'), ellipse(845, 480, 500, 245, 'none', 'stroke="#8a5a36" stroke-width="8"'),
    repeat(8, (i) => {
      const a = (i / 8) * Math.PI * 2 + 0.4;
      return circle(845 + Math.cos(a) * 470, 480 + Math.sin(a) * 222, 11, '#2b1a0f', 'stroke="#b8925f" stroke-width="3"');
    }),
    ellipse(845, 480, 440, 195, 'url(#felt)'),
    ellipse(845, 480, 360, 150, 'none', 'stroke="#ffffff" stroke-opacity=".15" stroke-width="3"'),
    chips(770, 470, '#c0392b'), chips(810, 500, '#2c5aa0'), chips(880, 500, '#f3f3f3'), chips(920, 468, '#111'),
    repeat(5, (i) => rect(790 + i * 26, 410, 22, 32, '#fbfbf7', 'rx="3" stroke="#999" stroke-width="1"')),
    // Hanging lamp.
    rect(842, 0, 6, 80, '#111'), pathOf('M760 120 L800 80 H890 L930 120Z', '#1a1a1a'), ellipse(845, 122, 85, 10, '#ffd27a'),
  ].join('');
  return { board: WIDE, defs, body };
}

// Round empty-seat markers at a scene's seats.
function markers(theme, { w, h }) {
  return getScene(theme).positions.map(([x, y]) => {
    const cx = (x / 100) * w;
    const cy = (y / 100) * h;
    const r = w * 0.03;
    return circle(cx, cy, r, '#203c3e', 'fill-opacity=".6" stroke="#a8c9c3" stroke-width="5" stroke-dasharray="10 8"');
  }).join('');
}

const PICTURES = [
  { file: 'gaming-lounge-clean.avif', draw: lounge, size: [1600, 881] },
  { file: 'office.avif', draw: office, size: [900, 563] },
  { file: 'poker-room-clean.avif', draw: poker, size: [1600, 881] },
  { file: 'gaming-lounge.avif', draw: lounge, size: [900, 496], seats: 'living' },
  { file: 'poker-room.avif', draw: poker, size: [900, 496], seats: 'poker' },
];

function upToDate() {
  const newest = Math.max(...sources.map((f) => statSync(f).mtimeMs));
  return PICTURES.every(({ file }) => {
    const out = path.join(outDir, file);
    return existsSync(out) && statSync(out).mtimeMs >= newest;
  });
}

export function buildScenePictures({ force = false } = {}) {
  if (!force && upToDate()) return false;
  mkdirSync(outDir, { recursive: true });
  const work = mkdtempSync(path.join(tmpdir(), 'velmo-scenes-'));
  try {
    for (const picture of PICTURES) {
      const { board, defs, body } = picture.draw();
      const extra = picture.seats ? markers(picture.seats, board) : '';
      const svgFile = path.join(work, `${picture.file}.svg`);
      const pngFile = path.join(work, `${picture.file}.png`);
      writeFileSync(svgFile, svg(board, body + extra, defs));
      const [width, height] = picture.size;
      execFileSync('rsvg-convert', ['-w', String(width), '-h', String(height), '-o', pngFile, svgFile]);
      execFileSync('avifenc', ['--depth', '8', '--yuv', '420', '--min', '18', '--max', '34', '--speed', '6', '--jobs', '2', pngFile, path.join(outDir, picture.file)], { stdio: 'ignore' });
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  return true;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  buildScenePictures({ force: process.argv.includes('--force') });
  for (const { file } of PICTURES) console.log(`${file}\t${statSync(path.join(outDir, file)).size} bytes`);
}
