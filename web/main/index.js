// The main window's page: start-up.
import { invoke, listen, send } from "../core.js";
import { byId } from "../lib/dom.js";
import { render } from "./render.js";
import { attachAccount } from "./account.js";
import { attachNotice } from "./notice.js";
import { attachShortcutPanel } from "./shortcut-panel.js";
import { startWatermarkPanel } from "./watermark-panel.js";

const CAPTURE_COMMANDS = {
  area: "capture_area",
  full: "capture_full",
  annotate: "capture_and_annotate",
  video: "record_video",
};

function attachHandlers() {
  for (const [id, command] of Object.entries(CAPTURE_COMMANDS)) {
    byId(id).addEventListener("click", () => send(command));
  }
  const openAfter = byId("open-after");
  openAfter.addEventListener("change", () => send("set_open_after", { open: openAfter.checked }));
  attachNotice();
  attachShortcutPanel();
  attachAccount();
}

attachHandlers();
startWatermarkPanel({
  load: () => invoke("get_watermark"),
  save: (members) => invoke("set_watermark", members),
});
listen("state-changed", render).catch(() => {});
invoke("get_view").then(render, () => {});
