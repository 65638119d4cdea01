// The "My watermark" panel: the user types a text and picks a logo; the page
// draws the stamp itself and saves it with the design, shortly after typing stops.
import { errorText } from "../core.js";
import { byId, show, setText, togglePanel } from "../lib/dom.js";
import { renderStamp, drawPreview, stampBase64 } from "./stamp.js";

export const MAX_LOGO_FILE = 2_097_152;
export const SAVE_DELAY = 350;
const LOGO_TYPES = ["image/png", "image/jpeg"];

function loadPicture(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("picture"));
    img.src = url;
  });
}

function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function startWatermarkPanel({ load, save }) {
  const field = byId("watermark-text");
  const fileInput = byId("watermark-file");
  const problem = byId("watermark-problem");
  let logoUrl = null;
  let logoPicture = null;
  let saveTimer = null;

  // The problem line is the panel's last line, often below the window's
  // lower edge: it is brought into view, or choosing a file seems to do nothing.
  const showProblem = (text) => {
    setText(problem, text);
    show(problem, Boolean(text));
    if (text) problem.scrollIntoView({ block: "nearest" });
  };

  // Redraws the preview and returns the stamp (or null).
  const refresh = () => {
    const stamp = renderStamp(field.value, logoPicture);
    const preview = byId("watermark-preview");
    show(preview, stamp !== null);
    show(byId("watermark-empty"), stamp === null);
    show(byId("watermark-remove-logo"), logoUrl !== null);
    setText(byId("watermark-choose-logo"), logoUrl !== null ? "Change logo…" : "Choose a logo…");
    if (stamp) drawPreview(preview, stamp);
    return stamp;
  };

  const saveNow = async () => {
    const stamp = refresh();
    try {
      await save({ text: field.value, logo: logoUrl, stamp: stamp ? stampBase64(stamp) : null });
      showProblem(null);
    } catch (e) {
      showProblem(errorText(e));
    }
  };

  const toggleWatermark = () => togglePanel("watermark", "toggle-watermark", "Hide my watermark", "My watermark");

  const chooseLogo = async () => {
    const file = fileInput.files[0];
    fileInput.value = "";
    if (!file) return;
    if (!LOGO_TYPES.includes(file.type)) return showProblem("Please choose a PNG or JPEG picture.");
    if (file.size > MAX_LOGO_FILE) return showProblem("That file is too large. Please use one under 2 MB.");
    let url;
    try {
      url = await readAsDataUrl(file);
    } catch {
      return showProblem("That file could not be read.");
    }
    let picture;
    try {
      picture = await loadPicture(url);
    } catch {
      return showProblem("That picture could not be read.");
    }
    logoUrl = url;
    logoPicture = picture;
    await saveNow();
  };

  const removeLogo = () => {
    logoUrl = null;
    logoPicture = null;
    saveNow();
  };

  byId("toggle-watermark").addEventListener("click", toggleWatermark);
  field.addEventListener("input", () => {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(saveNow, SAVE_DELAY);
    refresh();
  });
  byId("watermark-choose-logo").addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", chooseLogo);
  byId("watermark-remove-logo").addEventListener("click", removeLogo);

  (async () => {
    let design = null;
    try {
      design = await load();
    } catch {
      // The panel starts empty and stays usable.
    }
    if (design) {
      field.value = design.text ?? "";
      if (design.logo) {
        try {
          logoPicture = await loadPicture(design.logo);
          logoUrl = design.logo;
        } catch {
          // A stored logo that cannot be shown is dropped; the next save clears it.
        }
      }
    }
    refresh();
  })();
}
