// Draws the picture, the steps and the watermark onto the canvas.
import { arrowGeometry, blurGrid, outlineColour, rectFromPoints, toCanvasRect, watermarkLayout } from "./geometry.js";
import { currentView, watermarkPlace } from "./steps.js";

export const TEXT_FONT_FAMILY = 'system-ui, -apple-system, "Segoe UI", sans-serif';
const TRIM_DIM = "rgba(0, 0, 0, 0.5)";

function drawArrow(ctx, s) {
  const g = arrowGeometry(s.from, s.to, s.width);
  if (!g) return;
  ctx.strokeStyle = s.colour;
  ctx.fillStyle = s.colour;
  ctx.lineWidth = s.width;
  ctx.lineCap = "round";
  ctx.beginPath();
  ctx.moveTo(s.from.x, s.from.y);
  ctx.lineTo(g.shaftEnd.x, g.shaftEnd.y);
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(g.head[0].x, g.head[0].y);
  ctx.lineTo(g.head[1].x, g.head[1].y);
  ctx.lineTo(g.head[2].x, g.head[2].y);
  ctx.closePath();
  ctx.fill();
}

function drawBox(ctx, s, full) {
  const r = rectFromPoints(s.from, s.to, full);
  if (!r) return;
  ctx.strokeStyle = s.colour;
  ctx.lineWidth = s.width;
  ctx.strokeRect(r.x, r.y, r.width, r.height);
}

// Pixelates what the canvas holds under the area: scale it down smoothly,
// then back up without smoothing.
function drawBlur(ctx, s, full, view) {
  const r = rectFromPoints(s.from, s.to, full);
  if (!r) return;
  const cut = toCanvasRect(r, view);
  if (!cut) return;
  const grid = blurGrid(cut.width, cut.height);
  const small = document.createElement("canvas");
  small.width = grid.width;
  small.height = grid.height;
  const sctx = small.getContext("2d");
  sctx.imageSmoothingEnabled = true;
  sctx.imageSmoothingQuality = "high";
  sctx.drawImage(ctx.canvas, cut.x, cut.y, cut.width, cut.height, 0, 0, grid.width, grid.height);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(small, 0, 0, grid.width, grid.height, cut.x, cut.y, cut.width, cut.height);
  ctx.restore();
}

function strokePath(ctx, points) {
  if (points.length === 1) return false;
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (const p of points.slice(1)) ctx.lineTo(p.x, p.y);
  ctx.stroke();
  return true;
}

function drawDot(ctx, p, diameter, colour) {
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.arc(p.x, p.y, diameter / 2, 0, 2 * Math.PI);
  ctx.fill();
}

function drawPen(ctx, s) {
  ctx.strokeStyle = s.colour;
  ctx.lineWidth = s.width;
  ctx.lineCap = "round";
  if (!strokePath(ctx, s.points)) drawDot(ctx, s.points[0], s.width, s.colour);
}

function drawMarker(ctx, s) {
  ctx.save();
  ctx.globalAlpha = 0.4;
  ctx.strokeStyle = s.colour;
  ctx.lineWidth = 7 * s.width;
  ctx.lineCap = "butt";
  if (!strokePath(ctx, s.points)) drawDot(ctx, s.points[0], 7 * s.width, s.colour);
  ctx.restore();
}

export function textFont(size) {
  return `600 ${size}px ${TEXT_FONT_FAMILY}`;
}

function drawText(ctx, s) {
  ctx.font = textFont(s.size);
  ctx.textBaseline = "top";
  ctx.lineWidth = Math.max(2, s.size / 7);
  ctx.strokeStyle = outlineColour(s.colour);
  ctx.strokeText(s.text, s.at.x, s.at.y);
  ctx.fillStyle = s.colour;
  ctx.fillText(s.text, s.at.x, s.at.y);
}

// full: the whole picture's rectangle, to which boxes and blurs are clamped.
export function drawShape(ctx, shape, full, view) {
  ctx.save();
  ctx.lineJoin = "round";
  switch (shape.kind) {
    case "arrow": drawArrow(ctx, shape); break;
    case "box": drawBox(ctx, shape, full); break;
    case "blur": drawBlur(ctx, shape, full, view); break;
    case "pen": drawPen(ctx, shape); break;
    case "marker": drawMarker(ctx, shape); break;
    case "text": drawText(ctx, shape); break;
  }
  ctx.restore();
}

function drawWatermark(ctx, place, stamp, view) {
  if (place === null || !stamp) return;
  const layout = watermarkLayout(place, view, stamp);
  if (!layout) return;
  ctx.save();
  ctx.globalAlpha = layout.opacity;
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  for (const c of layout.copies) ctx.drawImage(stamp, c.x, c.y, layout.width, layout.height);
  ctx.restore();
}

function drawTrimPreview(ctx, drag, view, strokeWidth) {
  const r = rectFromPoints(drag.from, drag.to, view);
  if (!r) return;
  ctx.save();
  ctx.fillStyle = TRIM_DIM;
  ctx.beginPath();
  ctx.rect(view.x, view.y, view.width, view.height);
  ctx.rect(r.x, r.y, r.width, r.height);
  ctx.fill("evenodd");
  ctx.strokeStyle = "#ffffff";
  ctx.lineWidth = Math.max(1, strokeWidth / 3);
  ctx.strokeRect(r.x, r.y, r.width, r.height);
  ctx.restore();
}

// doc: {picture, stamp, steps, strokeWidth, drag}; drag: null, {shape} or {crop: {from, to}}.
export function drawScene(canvas, doc, { preview }) {
  const view = currentView(doc.steps, doc.picture);
  const full = { x: 0, y: 0, width: doc.picture.width, height: doc.picture.height };
  const ctx = canvas.getContext("2d");
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.translate(-view.x, -view.y);
  ctx.drawImage(doc.picture, 0, 0);
  for (const step of doc.steps) if (step.kind === "shape") drawShape(ctx, step.shape, full, view);
  drawWatermark(ctx, watermarkPlace(doc.steps), doc.stamp, view);
  if (preview && doc.drag?.shape) drawShape(ctx, doc.drag.shape, full, view);
  if (preview && doc.drag?.crop) drawTrimPreview(ctx, doc.drag.crop, view, doc.strokeWidth);
}
