// Pure geometry of the editor, all in picture pixels. Math.round rounds halves
// upwards (2.5 → 3, −2.5 → −2), which is the rounding used throughout.

export const MIN_RECT = 4;
export const PLACES = ["top-left", "top-right", "bottom-left", "bottom-right", "repeated"];

export function strokeWidthFor(width, height) {
  return Math.min(10, Math.max(3, Math.round(Math.min(width, height) / 150)));
}

export function textSizeFor(strokeWidth) {
  return 7 * strokeWidth;
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The rectangle between two points, clamped to `bounds` and rounded;
// null when it is smaller than 4 × 4.
export function rectFromPoints(a, b, bounds) {
  const right = bounds.x + bounds.width;
  const bottom = bounds.y + bounds.height;
  const x1 = Math.round(clamp(Math.min(a.x, b.x), bounds.x, right));
  const x2 = Math.round(clamp(Math.max(a.x, b.x), bounds.x, right));
  const y1 = Math.round(clamp(Math.min(a.y, b.y), bounds.y, bottom));
  const y2 = Math.round(clamp(Math.max(a.y, b.y), bounds.y, bottom));
  const rect = { x: x1, y: y1, width: x2 - x1, height: y2 - y1 };
  return rect.width >= MIN_RECT && rect.height >= MIN_RECT ? rect : null;
}

// Cuts a rectangle to the view and moves it into canvas pixels; null when empty.
export function toCanvasRect(rect, view) {
  const x1 = Math.max(rect.x, view.x);
  const y1 = Math.max(rect.y, view.y);
  const x2 = Math.min(rect.x + rect.width, view.x + view.width);
  const y2 = Math.min(rect.y + rect.height, view.y + view.height);
  if (x2 - x1 < 1 || y2 - y1 < 1) return null;
  return { x: x1 - view.x, y: y1 - view.y, width: x2 - x1, height: y2 - y1 };
}

// Size of the scaled-down copy that turns an area of w × h into flat blocks.
export function blurGrid(w, h) {
  const block = Math.max(12, Math.round(Math.min(w, h) / 4));
  return { width: Math.max(1, Math.round(w / block)), height: Math.max(1, Math.round(h / block)) };
}

export function arrowLength(from, to) {
  return Math.hypot(to.x - from.x, to.y - from.y);
}

// The shaft's end and the head's three corners; null for an arrow shorter than 1.
export function arrowGeometry(from, to, width) {
  const length = arrowLength(from, to);
  if (length < 1) return null;
  const head = Math.min(4.5 * width, 0.6 * length);
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const back = (d, a) => ({ x: to.x - d * Math.cos(a), y: to.y - d * Math.sin(a) });
  return {
    shaftEnd: back(0.8 * head, angle),
    head: [{ x: to.x, y: to.y }, back(head, angle + 0.45), back(head, angle - 0.45)],
  };
}

// Text colours brighter than this get a dark outline, the others a white one.
export function outlineColour(hex) {
  const n = parseInt(hex.slice(1), 16);
  const r = (n >> 16) & 255;
  const g = (n >> 8) & 255;
  const b = n & 255;
  return 0.299 * r + 0.587 * g + 0.114 * b > 160 ? "#17171a" : "#ffffff";
}

export function watermarkSize(view, stamp) {
  const cap = Math.min(72, Math.max(18, Math.min(view.width, view.height) / 20));
  let height = Math.min(cap, stamp.height);
  let width = (height * stamp.width) / Math.max(1, stamp.height);
  const widest = 0.38 * view.width;
  if (width > widest) {
    height *= widest / width;
    width = widest;
  }
  return { width: Math.max(1, Math.round(width)), height: Math.max(1, Math.round(height)) };
}

// Where the copies of the stamp go for a place (a name or a point) in the view,
// and their opacity; null when the watermark is too small or too big to draw.
export function watermarkLayout(place, view, stamp) {
  const { width: w, height: h } = watermarkSize(view, stamp);
  if (w < 8 || h < 8 || w >= view.width || h >= view.height) return null;
  const m = Math.max(4, Math.round(h / 2));
  const left = view.x + m;
  const top = view.y + m;
  const right = view.x + view.width - w - m;
  const bottom = view.y + view.height - h - m;
  const one = (x, y) => ({ width: w, height: h, opacity: 0.85, copies: [{ x, y }] });
  switch (place) {
    case "top-left": return one(left, top);
    case "top-right": return one(right, top);
    case "bottom-left": return one(left, bottom);
    case "bottom-right": return one(right, bottom);
    case "repeated": {
      const stepX = Math.round(1.5 * w) + 2 * m;
      const stepY = 3 * h;
      const copies = [];
      for (let row = 0, y = top; y < view.y + view.height; row++, y += stepY) {
        const start = row % 2 === 1 ? left - Math.round(stepX / 2) : left;
        for (let x = start; x < view.x + view.width; x += stepX) copies.push({ x, y });
      }
      return { width: w, height: h, opacity: 0.2, copies };
    }
    default: {
      const x = clamp(place.x - w / 2, view.x, view.x + view.width - w);
      const y = clamp(place.y - h / 2, view.y, view.y + view.height - h);
      return one(Math.round(x), Math.round(y));
    }
  }
}

// CSS size of the canvas: shrunk to fit the stage, never above one picture
// pixel per device pixel.
export function fittedSize(inner, canvas, pixelRatio) {
  const r = pixelRatio || 1;
  const scale = Math.min(inner.width / canvas.width, inner.height / canvas.height, 1 / r);
  return { width: Math.max(1, canvas.width * scale), height: Math.max(1, canvas.height * scale) };
}
