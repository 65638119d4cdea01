// The text field that floats over the canvas while the user types a label.
import { make } from "../lib/dom.js";
import { TEXT_FONT_FAMILY, textFont } from "./draw.js";

// Room beside the text inside the input: 2 px padding and a 1 px border on
// each side, and a little for the caret.
const INPUT_EXTRA = 2 * 2 + 2 * 1 + 3;

// onCommit(text, point) receives the trimmed, non-empty text.
export function createTextEntry(onCommit) {
  const input = make("input", {
    className: "text-entry",
    attrs: { type: "text", autocomplete: "off", spellcheck: "false", hidden: "" },
  });
  let at = null;
  let fontPx = 0;
  let maxWidth = Infinity;
  const measure = document.createElement("canvas").getContext("2d");

  // The input grows with its text up to its widest (the canvas's right edge),
  // so what is typed stays in sight; CSS keeps it at least 80 px wide.
  const fit = () => {
    measure.font = textFont(fontPx);
    const wanted = Math.ceil(measure.measureText(input.value).width) + INPUT_EXTRA;
    input.style.width = `${Math.min(wanted, maxWidth)}px`;
  };

  const close = () => {
    at = null;
    input.hidden = true;
  };

  const commit = () => {
    if (at === null) return;
    const point = at;
    const text = input.value.trim();
    close();
    if (text !== "") onCommit(text, point);
  };

  // Keys typed here are the text's, never the editor's shortcuts.
  input.addEventListener("keydown", (e) => {
    e.stopPropagation();
    if (e.key === "Enter") {
      e.preventDefault();
      commit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      close();
    }
  });
  input.addEventListener("blur", commit);
  input.addEventListener("input", fit);

  return {
    input,
    isOpen: () => at !== null,
    commit,
    discard: close,
    // point: picture point; place: {left, top} in the stage; size: the shown
    // font size; widest: how wide the input may grow, in CSS pixels.
    open(point, place, size, colour, widest) {
      at = point;
      fontPx = size;
      maxWidth = widest;
      input.value = "";
      Object.assign(input.style, {
        left: `${place.left}px`,
        top: `${place.top}px`,
        fontSize: `${size}px`,
        fontFamily: TEXT_FONT_FAMILY,
        color: colour,
      });
      fit();
      input.hidden = false;
      input.focus();
    },
    setColour(colour) {
      input.style.color = colour;
    },
  };
}
