// The area selection overlay: the user drags the rectangle to record; the
// page answers the program exactly once, with the rectangle or with null.
import { send } from "../core.js";
import { byId } from "../lib/dom.js";

export const MIN_SIDE = 16;

const dim = byId("dim");
const frame = byId("frame");
const hint = byId("hint");
let start = null;
let finished = false;

// The rectangle between two points, clamped to the window.
function clampedRect(a, b) {
  const left = Math.max(0, Math.min(a.x, b.x));
  const top = Math.max(0, Math.min(a.y, b.y));
  const right = Math.min(window.innerWidth, Math.max(a.x, b.x));
  const bottom = Math.min(window.innerHeight, Math.max(a.y, b.y));
  return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

function drawFrame(r) {
  Object.assign(frame.style, { left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, height: `${r.height}px` });
}

function finish(area) {
  if (finished) return;
  finished = true;
  start = null;
  document.body.classList.add("finished");
  send("selection_finished", { area });
}

// Another button ends the selection as cancelled. Mouse events, because a
// second button pressed during a drag gives no pointerdown, only a mousedown.
window.addEventListener("mousedown", (e) => {
  if (e.button !== 0) finish(null);
});

window.addEventListener("pointerdown", (e) => {
  if (finished || e.button !== 0) return;
  start = { x: e.clientX, y: e.clientY };
  // Keep getting moves and the release when the pointer leaves the window.
  try {
    e.target.setPointerCapture(e.pointerId);
  } catch {
    // Without capture the drag still works inside the window.
  }
  dim.hidden = true;
  hint.hidden = true;
  frame.hidden = false;
  drawFrame({ x: start.x, y: start.y, width: 0, height: 0 });
});

window.addEventListener("pointermove", (e) => {
  if (start) drawFrame(clampedRect(start, { x: e.clientX, y: e.clientY }));
});

window.addEventListener("pointerup", (e) => {
  if (!start || e.button !== 0) return;
  const r = clampedRect(start, { x: e.clientX, y: e.clientY });
  finish(r.width >= MIN_SIDE && r.height >= MIN_SIDE ? r : null);
});

window.addEventListener("contextmenu", (e) => e.preventDefault());

window.addEventListener("keydown", (e) => {
  if (e.key === "Escape") finish(null);
});
