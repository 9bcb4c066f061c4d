// Canvas drawing of the crop editor: the stage with its frame marks, and the
// frame's content on a canvas of any size (the preview and the output).
import { STAGE, frameToCanvas } from './geometry.js';

const STAGE_FILL = '#111f21';
const SHADE = 'rgba(5,13,15,.63)';
const GUIDE = 'rgba(255,255,255,.26)';
const CROP_FILL = '#142526';
const CORNER = 18;

function shadeOutside(ctx, frame) {
  ctx.fillStyle = SHADE;
  ctx.fillRect(0, 0, STAGE.width, frame.y);
  ctx.fillRect(0, frame.y + frame.height, STAGE.width, STAGE.height - frame.y - frame.height);
  ctx.fillRect(0, frame.y, frame.x, frame.height);
  ctx.fillRect(frame.x + frame.width, frame.y, STAGE.width - frame.x - frame.width, frame.height);
}

function thirds(ctx, frame) {
  ctx.fillStyle = GUIDE;
  for (const part of [1, 2]) {
    ctx.fillRect(frame.x + (frame.width * part) / 3, frame.y, 1, frame.height);
    ctx.fillRect(frame.x, frame.y + (frame.height * part) / 3, frame.width, 1);
  }
}

function outline(ctx, frame) {
  const inset = { x: frame.x + 1, y: frame.y + 1, w: frame.width - 2, h: frame.height - 2 };
  for (const [width, colour] of [[6, 'rgba(3,21,21,.9)'], [2.5, '#fff']]) {
    ctx.lineWidth = width;
    ctx.strokeStyle = colour;
    ctx.strokeRect(inset.x, inset.y, inset.w, inset.h);
  }
}

function avatarCircle(ctx, frame) {
  ctx.save();
  ctx.setLineDash([6, 5]);
  ctx.lineWidth = 1.4;
  ctx.strokeStyle = 'rgba(255,255,255,.8)';
  ctx.beginPath();
  ctx.arc(STAGE.width / 2, STAGE.height / 2, frame.width / 2 - 5, 0, Math.PI * 2);
  ctx.stroke();
  ctx.restore();
}

function cornerMarks(ctx, frame) {
  const left = frame.x;
  const right = frame.x + frame.width;
  const top = frame.y;
  const bottom = frame.y + frame.height;
  const corners = [
    [left, top, 1, 1],
    [right, top, -1, 1],
    [left, bottom, 1, -1],
    [right, bottom, -1, -1],
  ];
  ctx.lineCap = 'square';
  for (const [width, colour] of [[7, '#052624'], [4, '#7be4d1']]) {
    ctx.lineWidth = width;
    ctx.strokeStyle = colour;
    for (const [x, y, dx, dy] of corners) {
      ctx.beginPath();
      ctx.moveTo(x, y + dy * CORNER);
      ctx.lineTo(x, y);
      ctx.lineTo(x + dx * CORNER, y);
      ctx.stroke();
    }
  }
}

export function drawStage(ctx, picture, rect, spec) {
  ctx.fillStyle = STAGE_FILL;
  ctx.fillRect(0, 0, STAGE.width, STAGE.height);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(picture, rect.x, rect.y, rect.width, rect.height);
  shadeOutside(ctx, spec.frame);
  thirds(ctx, spec.frame);
  outline(ctx, spec.frame);
  if (spec.kind === 'avatar') avatarCircle(ctx, spec.frame);
  cornerMarks(ctx, spec.frame);
}

// Transparent parts of the picture come out in the fill colour.
export function drawFrameContent(ctx, canvas, picture, rect, frame) {
  const target = frameToCanvas(rect, frame, canvas);
  ctx.fillStyle = CROP_FILL;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(picture, target.x, target.y, target.width, target.height);
}
