// The editor's toolbar and its watermark bar.
import { make } from "../lib/dom.js";
import { PLACES } from "./geometry.js";

export const TOOLS = [
  ["Arrow", "arrow", "Arrow: drag from tail to tip"],
  ["Box", "box", "Box: drag a frame around something"],
  ["Text", "text", "Text: click where it should go, then type"],
  ["Pen", "pen", "Pen: draw freely"],
  ["Highlight", "marker", "Highlighter: see-through marker"],
  ["Blur", "blur", "Blur: drag over what should be unreadable"],
  ["Trim", "crop", "Trim: drag over the part to keep"],
  ["Watermark", "watermark", "Watermark: put your own text or logo on the picture"],
];

export const PALETTE = ["#e6336e", "#ff8000", "#ffd60a", "#01a4a6", "#5b4bff", "#17171a", "#ffffff"];

const PLACE_LABELS = ["Top left", "Top right", "Bottom left", "Bottom right", "Repeated"];

const button = (text, attrs, onClick) =>
  make("button", { text, attrs: { type: "button", ...attrs }, on: { click: onClick } });

// A press on these must not take the focus from the text being typed:
// a colour applies to it, and Undo discards it.
const keepTextFocus = (el) => {
  el.addEventListener("mousedown", (e) => e.preventDefault());
  return el;
};

// handlers: onTool, onColour, onUndo, onCancel, onDone, onPlace, onRemoveWatermark.
export function buildToolbar(h) {
  const toolButtons = TOOLS.map(([label, id, tip]) =>
    button(label, { role: "radio", "aria-checked": "false", "data-tool": id, title: tip, class: "tool" }, () => h.onTool(id)));
  const swatches = PALETTE.map((colour) => {
    const swatch = keepTextFocus(button("", { role: "radio", "aria-checked": "false", "aria-label": colour, title: colour, class: "swatch" }, () => h.onColour(colour)));
    swatch.style.background = colour;
    swatch.dataset.colour = colour;
    return swatch;
  });
  const undo = keepTextFocus(button("Undo", { title: "Undo the last step", class: "undo" }, h.onUndo));
  const done = button("Done – copy link", { class: "done primary" }, h.onDone);
  const toolbar = make("div", { className: "toolbar" }, [
    make("div", { className: "tools", attrs: { role: "radiogroup", "aria-label": "Tool" } }, toolButtons),
    make("div", { className: "colours", attrs: { role: "radiogroup", "aria-label": "Colour" } }, swatches),
    undo,
    make("span", { className: "gap" }),
    button("Cancel", { class: "cancel" }, h.onCancel),
    done,
  ]);

  const placeButtons = PLACES.map((place, i) =>
    button(PLACE_LABELS[i], { "aria-pressed": "false", "data-place": place, class: "place" }, () => h.onPlace(place)));
  const remove = button("Remove watermark", { class: "remove-watermark" }, h.onRemoveWatermark);
  const watermarkBar = make("div", { className: "watermark-bar", attrs: { hidden: "" } }, [
    make("span", { text: "Put it" }),
    ...placeButtons,
    make("span", { text: "or click on the picture." }),
    make("span", { className: "gap" }),
    remove,
  ]);

  // s: {tool, colour, canUndo, place, hasWatermark}
  function update(s) {
    for (const b of toolButtons) b.setAttribute("aria-checked", String(b.dataset.tool === s.tool));
    for (const b of swatches) b.setAttribute("aria-checked", String(b.dataset.colour === s.colour));
    undo.disabled = !s.canUndo;
    watermarkBar.hidden = s.tool !== "watermark";
    for (const b of placeButtons) b.setAttribute("aria-pressed", String(b.dataset.place === s.place));
    remove.disabled = !s.hasWatermark;
  }

  return { toolbar, watermarkBar, done, update };
}
