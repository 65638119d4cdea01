// Draws one View: the page keeps none of it.
import { byId, show, setText } from "../lib/dom.js";
import { renderAccount } from "./account.js";
import { renderNotice, renderUploading } from "./notice.js";
import { renderHistory } from "./history.js";
import { renderShortcutRows } from "./shortcut-panel.js";
import { shortcutWarning } from "./shortcut-warning.js";

function renderBadge(id, label, ok) {
  const badge = byId(id);
  setText(badge, label);
  show(badge, Boolean(ok));
}

function renderCaptureButtons(view) {
  renderBadge("area-shortcut", view.areaShortcut, view.areaShortcutOk);
  renderBadge("full-shortcut", view.fullShortcut, view.fullShortcutOk);
  renderBadge("annotate-shortcut", view.annotateShortcut, view.annotateShortcutOk);
  show(byId("video"), Boolean(view.videoAvailable));
  setText(byId("video-label"), `Record a video (${view.videoSeconds} seconds)`);
  renderBadge("video-shortcut", view.videoShortcut, view.videoShortcutOk);
  show(byId("print-screen"), view.printScreenOk === true);
  const warning = shortcutWarning(view);
  const el = byId("shortcut-warning");
  setText(el, warning ?? "");
  show(el, warning !== null);
}

export function render(view) {
  renderAccount(view.account);
  renderCaptureButtons(view);
  renderShortcutRows(view);
  byId("open-after").checked = Boolean(view.openAfter);
  renderNotice(view.notice);
  renderUploading(view.uploading === true);
  renderHistory(view.history, view.account.state);
}
