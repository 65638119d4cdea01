// The notice bar: the one current status message.
import { send } from "../core.js";
import { byId, show, setText } from "../lib/dom.js";

export function attachNotice() {
  byId("dismiss").addEventListener("click", () => send("dismiss_notice"));
  byId("open-settings").addEventListener("click", () => send("open_permission_settings"));
}

// A screen reader hears a live region's changes only when the region was
// there before them, so the text stays in the page while there is no notice
// (the bar folds to nothing), and a text that did not change is left alone so
// that it is not read again at each render.
export function renderNotice(notice) {
  const bar = byId("notice");
  bar.classList.toggle("empty", notice == null);
  bar.dataset.kind = notice?.kind ?? "";
  setLiveText(byId("notice-text"), notice?.text ?? "");
  show(byId("open-settings"), notice?.kind === "permission");
  show(byId("dismiss"), notice != null);
}

export function renderUploading(uploading) {
  setLiveText(byId("uploading"), uploading ? "Uploading…" : "");
}

function setLiveText(el, text) {
  if (el.textContent !== text) setText(el, text);
}
