// One open crop editor: zoom and offset, dragging, the wheel, keys, applying
// and the single ending that releases everything it took.
import { cycleFocus } from '../free-src/dom.js';
import { buildDialog } from './dialog.js';
import { drawFrameContent, drawStage } from './draw.js';
import {
  encodeWithinCap,
  OUTPUT_TYPE,
  outputName,
  placePicture,
  roundZoom,
  STAGE,
  zoomProgress,
} from './geometry.js';

const BUTTON_STEP = 0.15;
const KEY_STEP = 0.1;
const WHEEL_FACTOR = 1.07;
const ARROW_STEP = 8;
const ARROW_STEP_SHIFT = 25;
const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
export const CANCELLED = 'Image adjustment cancelled';

function canvasBlob(canvas, quality) {
  return new Promise((resolve) => canvas.toBlob(resolve, OUTPUT_TYPE, quality));
}

// picture: {source, width, height, release}; resolves with the cropped file,
// rejects with the cancellation error. An abort of `signal` cancels; one that
// came while the picture was decoding opens nothing.
export function runEditor({ picture, spec, fileName, toast, signal }) {
  return new Promise((resolve, reject) => {
    if (signal.aborted) {
      picture.release();
      reject(new Error(CANCELLED));
      return;
    }
    const parts = buildDialog(spec);
    const { overlay, box, stage, preview, slider } = parts;
    const stageCtx = stage.getContext('2d');
    const previewCtx = preview.getContext('2d');
    const returnFocus = document.activeElement;
    let zoom = 1;
    let offset = { x: 0, y: 0 };
    let rect = null;
    let drag = null;
    let done = false;

    function draw() {
      const placed = placePicture(picture, spec.frame, zoom, offset);
      offset = placed.offset;
      rect = placed.rect;
      if (stageCtx) drawStage(stageCtx, picture.source, rect, spec);
      if (previewCtx) drawFrameContent(previewCtx, preview, picture.source, rect, spec.frame);
      parts.percentage.textContent = `${Math.round(zoom * 100)}%`;
      slider.value = String(zoom);
      slider.style.setProperty('--velmo-zoom-progress', zoomProgress(zoom));
      parts.zoomOut.disabled = zoom <= 1;
      parts.zoomIn.disabled = zoom >= 4;
    }

    function setZoom(value) {
      zoom = roundZoom(value);
      draw();
    }

    function moveBy(dx, dy) {
      offset = { x: offset.x + dx, y: offset.y + dy };
      draw();
    }

    function end(outcome) {
      if (done) return;
      done = true;
      signal.removeEventListener('abort', cancel);
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      picture.release();
      if (returnFocus && returnFocus.isConnected && typeof returnFocus.focus === 'function') returnFocus.focus();
      if (outcome instanceof Error) reject(outcome);
      else resolve(outcome);
    }
    const cancel = () => end(new Error(CANCELLED));

    function onKey(event) {
      const claim = () => {
        event.preventDefault();
        event.stopImmediatePropagation();
      };
      if (event.key === 'Escape') {
        claim();
        cancel();
        return;
      }
      if (event.key === 'Tab') {
        claim();
        cycleFocus(box, 'button, input', event.shiftKey);
        return;
      }
      if (document.activeElement === slider) return;
      if (Object.hasOwn(ARROWS, event.key)) {
        claim();
        const step = event.shiftKey ? ARROW_STEP_SHIFT : ARROW_STEP;
        const [dx, dy] = ARROWS[event.key];
        moveBy(dx * step, dy * step);
      } else if (event.key === '+' || event.key === '=') {
        claim();
        setZoom(zoom + KEY_STEP);
      } else if (event.key === '-') {
        claim();
        setZoom(zoom - KEY_STEP);
      }
    }

    // Screen pixels to stage units, by the canvas's displayed size.
    function stageUnits(event) {
      const shown = stage.getBoundingClientRect();
      return {
        x: shown.width ? ((event.clientX - shown.left) * STAGE.width) / shown.width : 0,
        y: shown.height ? ((event.clientY - shown.top) * STAGE.height) / shown.height : 0,
      };
    }

    function endDrag(event) {
      if (!drag || event.pointerId !== drag.id) return;
      drag = null;
      stage.classList.remove('dragging');
    }

    stage.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'mouse' && event.button !== 0) return;
      event.preventDefault();
      drag = { id: event.pointerId, last: stageUnits(event) };
      stage.setPointerCapture?.(event.pointerId);
      stage.classList.add('dragging');
    });
    stage.addEventListener('pointermove', (event) => {
      if (!drag || event.pointerId !== drag.id) return;
      const now = stageUnits(event);
      const dx = now.x - drag.last.x;
      const dy = now.y - drag.last.y;
      drag.last = now;
      moveBy(dx, dy);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) stage.addEventListener(type, endDrag);
    // Not passive: the wheel zooms the picture and must not scroll the page.
    stage.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        if (event.deltaY < 0) setZoom(zoom * WHEEL_FACTOR);
        else if (event.deltaY > 0) setZoom(zoom / WHEEL_FACTOR);
      },
      { passive: false },
    );

    slider.addEventListener('input', () => setZoom(slider.value));
    parts.zoomIn.addEventListener('click', () => setZoom(zoom + BUTTON_STEP));
    parts.zoomOut.addEventListener('click', () => setZoom(zoom - BUTTON_STEP));
    parts.reset.addEventListener('click', () => {
      zoom = 1;
      offset = { x: 0, y: 0 };
      draw();
    });
    parts.close.addEventListener('click', cancel);
    parts.cancel.addEventListener('click', cancel);
    // A press, not a click: a drag that starts on the stage and is released
    // beside the dialog must not count as leaving.
    // Taken before the browser moves the focus, so it can go back where it was.
    overlay.addEventListener('pointerdown', (event) => {
      if (event.target !== overlay) return;
      event.preventDefault();
      cancel();
    });

    async function apply() {
      if (done) return;
      parts.apply.disabled = true;
      parts.cancel.disabled = true;
      parts.apply.textContent = 'Processing…';
      try {
        const output = document.createElement('canvas');
        output.width = spec.output.width;
        output.height = spec.output.height;
        const ctx = output.getContext('2d');
        if (!ctx) throw new Error("Image conversion isn't available");
        drawFrameContent(ctx, output, picture.source, rect, spec.frame);
        const { blob } = await encodeWithinCap((quality) => canvasBlob(output, quality), spec.cap);
        end(new File([blob], outputName(fileName, blob.type), { type: blob.type }));
      } catch (error) {
        if (done) return;
        parts.apply.disabled = false;
        parts.cancel.disabled = false;
        parts.apply.textContent = 'Apply crop';
        toast(error?.message || 'Could not crop image');
      }
    }
    parts.apply.addEventListener('click', apply);

    document.body.append(overlay);
    document.addEventListener('keydown', onKey, true);
    signal.addEventListener('abort', cancel);
    draw();
    slider.focus();
  });
}
