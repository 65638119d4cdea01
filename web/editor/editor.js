// The annotation editor: tools, the step list, the canvas and Done/Cancel.
import { errorText } from "../core.js";
import { make } from "../lib/dom.js";
import { drawScene } from "./draw.js";
import { arrowLength, fittedSize, rectFromPoints, strokeWidthFor, textSizeFor, PLACES } from "./geometry.js";
import { cropStep, currentView, placeWatermark, shapeStep, watermarkPlace } from "./steps.js";
import { rememberPlace, rememberedPlace } from "./place-memory.js";
import { buildToolbar, PALETTE } from "./toolbar.js";
import { createTextEntry } from "./text-entry.js";

const NO_STAMP = "Set up your watermark first: in the Davodo Ruvo window, click My watermark.";
const NOT_MADE = "The picture could not be made.";
const STAGE_PADDING = 20;

function canvasToPng(canvas) {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}

// root: the #editor element; picture and stamp: decoded pictures (stamp may be null);
// api: {done(bytes) → Promise of an optional message, cancel() → optional message}.
export function startEditor(root, { picture, stamp, api }) {
  const strokeWidth = strokeWidthFor(picture.width, picture.height);
  const textSize = textSizeFor(strokeWidth);
  const doc = { picture, stamp, steps: [], strokeWidth, drag: null };
  let tool = "arrow";
  let colour = PALETTE[0];
  // A watermark being dragged: it follows the pointer until the button goes up.
  let watermarkDrag = false;

  const canvas = make("canvas");
  const problem = make("p", { className: "problem", attrs: { role: "alert", hidden: "" } });
  const text = createTextEntry((typed, at) => {
    doc.steps.push(shapeStep({ kind: "text", colour, size: textSize, at, text: typed }));
    redraw();
  });
  const stage = make("div", { className: "stage" }, [canvas, text.input, problem]);
  const bar = buildToolbar({
    onTool: chooseTool,
    onColour: (c) => {
      colour = c;
      text.setColour(c);
      refreshControls();
    },
    onUndo: undo,
    onCancel: cancel,
    onDone: done,
    onPlace: (place) => placeWatermarkAt(place),
    onRemoveWatermark: () => placeWatermarkAt(null),
  });
  root.classList.add("ruvo-editor");
  root.replaceChildren(bar.toolbar, bar.watermarkBar, stage);

  function showProblem(message) {
    problem.textContent = message ?? "";
    problem.hidden = !message;
  }

  function refreshControls() {
    const place = watermarkPlace(doc.steps);
    bar.update({
      tool,
      colour,
      canUndo: doc.steps.length > 0,
      place: typeof place === "string" ? place : null,
      hasWatermark: place !== null,
    });
  }

  function fit() {
    const inner = { width: stage.clientWidth - 2 * STAGE_PADDING, height: stage.clientHeight - 2 * STAGE_PADDING };
    const size = fittedSize(inner, canvas, window.devicePixelRatio);
    canvas.style.width = `${size.width}px`;
    canvas.style.height = `${size.height}px`;
  }

  function redraw({ preview = true } = {}) {
    const view = currentView(doc.steps, picture);
    if (canvas.width !== view.width || canvas.height !== view.height) {
      canvas.width = view.width;
      canvas.height = view.height;
      fit();
    }
    drawScene(canvas, doc, { preview });
    refreshControls();
  }

  function toPicture(e) {
    const r = canvas.getBoundingClientRect();
    const view = currentView(doc.steps, picture);
    return {
      x: view.x + (view.width * (e.clientX - r.left)) / r.width,
      y: view.y + (view.height * (e.clientY - r.top)) / r.height,
    };
  }

  // Places the watermark: a name, a point, or null to remove it.
  function placeWatermarkAt(place) {
    doc.steps = placeWatermark(doc.steps, place);
    if (PLACES.includes(place)) rememberPlace(place);
    redraw();
  }

  function chooseTool(id) {
    text.commit();
    if (id === "watermark") {
      if (!stamp) {
        showProblem(NO_STAMP);
        return;
      }
      showProblem(null);
      tool = id;
      if (watermarkPlace(doc.steps) === null) placeWatermarkAt(rememberedPlace());
    } else {
      tool = id;
    }
    refreshControls();
  }

  function undo() {
    if (text.isOpen()) {
      text.discard();
      return;
    }
    doc.steps.pop();
    redraw();
  }

  // A cancelled pointer drops the shape being dragged and ends a watermark drag where it is.
  function abandonDrag() {
    doc.drag = null;
    watermarkDrag = false;
    redraw();
  }

  function openText(e, point) {
    const r = canvas.getBoundingClientRect();
    const s = stage.getBoundingClientRect();
    const fontPx = (textSize * r.width) / canvas.width;
    const left = e.clientX - s.left;
    // Up to the canvas's right edge.
    text.open(point, { left, top: e.clientY - s.top }, fontPx, colour, r.right - s.left - left);
  }

  function onPointerDown(e) {
    if (e.button !== 0) return;
    text.commit();
    const p = toPicture(e);
    if (tool === "text") {
      e.preventDefault();
      openText(e, p);
      return;
    }
    canvas.setPointerCapture(e.pointerId);
    if (tool === "watermark") {
      watermarkDrag = true;
      placeWatermarkAt(p);
      return;
    }
    if (tool === "crop") doc.drag = { crop: { from: p, to: p } };
    else if (tool === "pen" || tool === "marker") doc.drag = { shape: { kind: tool, colour, width: strokeWidth, points: [p] } };
    else doc.drag = { shape: { kind: tool, colour, width: strokeWidth, from: p, to: p } };
    redraw();
  }

  function onPointerMove(e) {
    if (watermarkDrag) {
      placeWatermarkAt(toPicture(e));
      return;
    }
    if (!doc.drag) return;
    const p = toPicture(e);
    if (doc.drag.crop) doc.drag.crop.to = p;
    else if (doc.drag.shape.points) doc.drag.shape.points.push(p);
    else doc.drag.shape.to = p;
    redraw();
  }

  function keep(shape) {
    if (shape.kind === "arrow") return arrowLength(shape.from, shape.to) >= 2 * strokeWidth;
    if (shape.kind === "box" || shape.kind === "blur") {
      return rectFromPoints(shape.from, shape.to, { x: 0, y: 0, width: picture.width, height: picture.height }) !== null;
    }
    return true;
  }

  function onPointerUp() {
    watermarkDrag = false;
    const drag = doc.drag;
    if (!drag) return;
    doc.drag = null;
    if (drag.crop) {
      const area = rectFromPoints(drag.crop.from, drag.crop.to, currentView(doc.steps, picture));
      if (area) doc.steps.push(cropStep(area));
    } else if (keep(drag.shape)) {
      doc.steps.push(shapeStep(drag.shape));
    }
    redraw();
  }

  function onKeyDown(e) {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "z") {
      e.preventDefault();
      undo();
    } else if (e.key === "Escape" && doc.drag) {
      // Only a shape or a trim being dragged is dropped; a watermark drag goes on.
      doc.drag = null;
      redraw();
    }
  }

  async function done() {
    bar.done.disabled = true;
    showProblem(null);
    text.commit();
    redraw({ preview: false });
    try {
      const blob = await canvasToPng(canvas);
      if (!blob) {
        showProblem(NOT_MADE);
        return;
      }
      const message = await api.done(new Uint8Array(await blob.arrayBuffer()));
      if (message) showProblem(message);
    } catch (e) {
      showProblem(errorText(e));
    } finally {
      bar.done.disabled = false;
    }
  }

  function cancel() {
    const message = api.cancel();
    if (message) showProblem(message);
  }

  canvas.addEventListener("pointerdown", onPointerDown);
  canvas.addEventListener("pointermove", onPointerMove);
  canvas.addEventListener("pointerup", onPointerUp);
  canvas.addEventListener("pointercancel", abandonDrag);
  document.addEventListener("keydown", onKeyDown);
  // The stage changes size with the window and when the watermark bar shows or hides.
  new ResizeObserver(fit).observe(stage);
  redraw();
  fit();

  // For inspection from the outside (tests, debugging): the steps and the view.
  return {
    get steps() { return doc.steps; },
    get view() { return currentView(doc.steps, picture); },
  };
}
