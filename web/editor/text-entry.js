// The text field that floats over the canvas while the user types a label.
import { make } from "../lib/dom.js";
import { TEXT_FONT_FAMILY } from "./draw.js";

// onCommit(text, point) receives the trimmed, non-empty text.
export function createTextEntry(onCommit) {
  const input = make("input", {
    className: "text-entry",
    attrs: { type: "text", autocomplete: "off", spellcheck: "false", hidden: "" },
  });
  let at = null;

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

  return {
    input,
    isOpen: () => at !== null,
    commit,
    discard: close,
    // point: picture point; place: {left, top} in the stage; fontPx: the shown size.
    open(point, place, fontPx, colour) {
      at = point;
      input.value = "";
      Object.assign(input.style, {
        left: `${place.left}px`,
        top: `${place.top}px`,
        fontSize: `${fontPx}px`,
        fontFamily: TEXT_FONT_FAMILY,
        color: colour,
      });
      input.hidden = false;
      input.focus();
    },
    setColour(colour) {
      input.style.color = colour;
    },
  };
}
