// The editor page's start: the picture and the stamp from the program (or the
// demonstration samples), then the editor.
import { hasBridge, invoke, send, errorText } from "../core.js";
import { byId, make } from "../lib/dom.js";
import { demoApi } from "./demo.js";
import { startEditor } from "./editor.js";

const bridgeApi = {
  picture: () => invoke("editor_picture"),
  stamp: () => invoke("watermark_stamp"),
  done: async (bytes) => {
    await invoke("editor_done", bytes);
    return null; // the program closes the window
  },
  cancel: () => {
    send("editor_cancelled");
    return null;
  },
};

function decodePng(bytes) {
  return createImageBitmap(new Blob([bytes], { type: "image/png" }));
}

async function boot() {
  const root = byId("editor");
  const api = hasBridge() ? bridgeApi : demoApi;
  let picture;
  try {
    picture = await decodePng(await api.picture());
  } catch (e) {
    root.replaceChildren(make("p", { className: "load-error", text: errorText(e) }));
    return;
  }
  let stamp = null;
  try {
    stamp = await decodePng(await api.stamp());
  } catch {
    // No stamp: the Watermark tool asks the user to set one up.
  }
  window.ruvoEditor = startEditor(root, { picture, stamp, api });
}

boot();
