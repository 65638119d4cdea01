// The notice bar: the one current status message.
import { send } from "../core.js";
import { byId, show, setText } from "../lib/dom.js";

export function attachNotice() {
  byId("dismiss").addEventListener("click", () => send("dismiss_notice"));
  byId("open-settings").addEventListener("click", () => send("open_permission_settings"));
}

export function renderNotice(notice) {
  const bar = byId("notice");
  show(bar, notice != null);
  bar.dataset.kind = notice?.kind ?? "";
  setText(byId("notice-text"), notice?.text ?? "");
  show(byId("open-settings"), notice?.kind === "permission");
}
