// Builds the crop editor's overlay for one variant and hands back the parts
// the editor drives. Every text here is the editor's own.
import { el } from '../free-src/dom.js';
import { MAX_ZOOM, MIN_ZOOM, STAGE } from './geometry.js';

function button(className, text, label) {
  const node = el('button', className, text);
  node.type = 'button';
  if (label) node.setAttribute('aria-label', label);
  return node;
}

export function buildDialog(spec) {
  const overlay = el('div', 'velmo-crop-overlay');
  overlay.setAttribute('role', 'presentation');

  const box = el('div', 'velmo-crop-box');
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  box.setAttribute('aria-label', spec.title);
  box.setAttribute('aria-describedby', 'velmoCropInstruction');

  const header = el('div', 'velmo-crop-header');
  const copy = el('div', 'velmo-crop-header-copy');
  copy.append(el('p', 'velmo-crop-eyebrow', 'IMAGE EDITOR'), el('h2', null, spec.title));
  const close = button('velmo-crop-close', '✕', 'Close image editor');
  header.append(copy, close);

  const instruction = el(
    'p',
    'velmo-crop-instruction',
    'Drag to reposition the image inside the frame. Scroll or use the controls to zoom.',
  );
  instruction.id = 'velmoCropInstruction';

  const layout = el('div', 'velmo-crop-layout');
  const work = el('div', 'velmo-crop-work');
  const stageWrap = el('div', 'velmo-crop-stage-wrap');
  const stage = el('canvas', 'velmo-crop-canvas');
  stage.width = STAGE.width;
  stage.height = STAGE.height;
  stage.setAttribute('role', 'img');
  stage.setAttribute('aria-label', spec.stageLabel);
  const hint = el('span', 'velmo-crop-stage-hint', 'DRAG IMAGE TO POSITION');
  hint.setAttribute('aria-hidden', 'true');
  stageWrap.append(stage, hint);
  work.append(stageWrap);

  const side = el('div', 'velmo-crop-side');
  const previewWrap = el('div', `velmo-crop-preview-wrap is-${spec.kind}`);
  const preview = el('canvas', `velmo-crop-preview is-${spec.kind}`);
  preview.width = spec.preview.width;
  preview.height = spec.preview.height;
  preview.setAttribute('role', 'img');
  preview.setAttribute('aria-label', 'Preview of the saved crop');
  previewWrap.append(preview);
  const shortcuts = el('ul', 'velmo-crop-shortcuts');
  for (const line of ['↔ Drag to move', '◉ Scroll to zoom', '↑↓ Arrow keys to adjust']) shortcuts.append(el('li', null, line));
  side.append(
    el('p', 'velmo-crop-side-title', spec.previewTitle),
    previewWrap,
    el('p', 'velmo-crop-side-label', "How it'll look"),
    el('p', 'velmo-crop-side-description', spec.description),
    shortcuts,
  );
  layout.append(work, side);

  const controls = el('div', 'velmo-crop-controls');
  const heading = el('div', 'velmo-crop-zoom-heading');
  const percentage = el('span', 'velmo-crop-percentage', '100%');
  heading.append(el('span', null, 'Zoom'), percentage);
  const bar = el('div', 'velmo-crop-zoom-bar');
  const zoomOut = button('velmo-crop-zoom-button', '−', 'Zoom out');
  const slider = el('input', 'velmo-crop-slider');
  slider.type = 'range';
  slider.min = String(MIN_ZOOM);
  slider.max = String(MAX_ZOOM);
  slider.step = '0.01';
  slider.value = '1';
  slider.setAttribute('aria-label', 'Image zoom');
  const zoomIn = button('velmo-crop-zoom-button', '+', 'Zoom in');
  const reset = button('velmo-crop-reset', 'Reset', 'Reset image position and zoom');
  reset.title = 'Reset image position and zoom';
  bar.append(zoomOut, slider, zoomIn, reset);
  controls.append(heading, bar);

  const footer = el('div', 'velmo-crop-footer');
  const format = el('span', 'velmo-crop-format', `Output: ${spec.output.width} × ${spec.output.height} WebP`);
  const actions = el('div', 'velmo-crop-actions');
  const cancel = button('button', 'Cancel');
  const apply = button('button primary', 'Apply crop');
  actions.append(cancel, apply);
  footer.append(format, actions);

  box.append(header, instruction, layout, controls, footer);
  overlay.append(box);
  return { overlay, box, stage, preview, percentage, slider, zoomIn, zoomOut, reset, close, cancel, apply };
}
