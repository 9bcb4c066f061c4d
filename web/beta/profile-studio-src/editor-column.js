// The studio's left column: picture tiles, the two colours, the nameplate
// and the choice grids. Each control edits the open studio's working state
// through `studio` (the actions of studio.js).
import { el } from '../free-src/dom.js';
import { CHOICE_BLOCKS, isColour, SWATCHES } from './rules.js';

const PICTURE_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif';
const PICTURES = [
  ['avatar', 'Profile picture'],
  ['banner', 'Profile banner'],
];
const COLOURS = [
  ['bannerColor', 'Banner color'],
  ['themeColor', 'Profile theme'],
];

export function button(className, text, onClick) {
  const node = el('button', className, text);
  node.type = 'button';
  if (onClick) node.addEventListener('click', onClick);
  return node;
}

function block(title, ...content) {
  const node = el('section', 'ps-option-block');
  node.append(el('h3', 'ps-label', title), ...content);
  return node;
}

function pictureTile(studio, variant, label) {
  const tile = el('div', 'ps-media-tile');
  const input = el('input');
  input.type = 'file';
  input.accept = PICTURE_ACCEPT;
  input.hidden = true;
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    if (file) studio.choosePicture(variant, file);
  });
  const actions = el('div', 'ps-media-actions');
  actions.append(
    button('ps-button ps-small', 'Upload / change', () => input.click()),
    button('ps-button ps-small', 'Remove', () => studio.removePicture(variant)),
  );
  tile.append(el('span', 'ps-media-label', label), actions, input);
  return tile;
}

function colourRow(studio, field, name) {
  const row = el('div', 'ps-color-row');
  const picker = el('input', 'ps-color-input');
  picker.type = 'color';
  picker.value = studio.style[field].toLowerCase();
  picker.setAttribute('aria-label', `${name} picker`);
  const hex = el('input', 'ps-hex');
  hex.type = 'text';
  hex.maxLength = 7;
  hex.spellcheck = false;
  hex.value = studio.style[field];
  hex.setAttribute('aria-label', `${name} hex value`);
  picker.addEventListener('input', () => {
    studio.style[field] = picker.value;
    hex.value = picker.value;
    studio.renderPreview();
  });
  hex.addEventListener('change', () => {
    const value = hex.value.trim();
    if (!isColour(value)) {
      hex.value = studio.style[field];
      return;
    }
    studio.style[field] = value;
    hex.value = value;
    picker.value = value.toLowerCase();
    studio.renderPreview();
  });
  const swatches = el('div', 'ps-swatches');
  for (const colour of SWATCHES) {
    const swatch = button('ps-swatch', '', () => {
      studio.style[field] = colour;
      studio.render();
    });
    swatch.style.backgroundColor = colour;
    swatch.title = `Use ${colour}`;
    swatch.setAttribute('aria-label', `Use ${colour}`);
    swatch.dataset.option = `${field}-${colour}`;
    swatches.append(swatch);
  }
  row.append(picker, hex, swatches);
  return row;
}

function nameplateControl(studio) {
  const plates = window.VelmoNameplates;
  const control = el('div', 'ps-nameplate-control');
  if (!plates) return control;
  const small = el('div', 'ps-nameplate-small-preview');
  small.append(plates.strip(plates.get(studio.style.nameplate), studio.profile.display_name || 'Your name', true));
  const browse = button('ps-button ps-open-nameplates', 'Browse nameplates', () => studio.openNameplates());
  browse.setAttribute('aria-label', 'Choose nameplate artwork');
  browse.dataset.option = 'nameplates';
  control.append(small, browse, el('p', 'ps-help', 'Full illustrated nameplates appear behind your username across Velmo.'));
  return control;
}

function choiceGrid(studio, { field, prefix, options }) {
  const grid = el('div', 'ps-choice-grid');
  for (const [value, label] of options) {
    const option = `${prefix}-${value}`;
    const active = studio.style[field] === value;
    const choice = button(active ? 'ps-choice active' : 'ps-choice', '', () => {
      studio.style[field] = value;
      studio.render();
    });
    choice.dataset.option = option;
    choice.setAttribute('aria-pressed', String(active));
    const sample = el('span', 'ps-choice-sample', '✦');
    sample.dataset.styleOption = option;
    sample.setAttribute('aria-hidden', 'true');
    choice.append(sample, el('span', 'ps-choice-label', label));
    grid.append(choice);
  }
  return grid;
}

export function editorColumn(studio) {
  const column = el('nav', 'ps-editor-nav');
  column.setAttribute('aria-label', 'Profile options');
  const media = el('div', 'ps-media-controls');
  media.append(...PICTURES.map(([variant, label]) => pictureTile(studio, variant, label)));
  column.append(
    el('p', 'ps-sidebar-heading', 'CUSTOMIZE PROFILE'),
    block('Avatar & banner', media),
    ...COLOURS.map(([field, title]) => block(title, colourRow(studio, field, title))),
    block('Nameplate artwork', nameplateControl(studio)),
    ...CHOICE_BLOCKS.map((choices) => block(choices.title, choiceGrid(studio, choices))),
  );
  return column;
}
