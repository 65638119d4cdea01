// The list of recent captures, rebuilt from scratch on every render.
import { invoke, send } from "../core.js";
import { byId, make, show, setText } from "../lib/dom.js";
import { showToast } from "../lib/toast.js";

const EMPTY_SIGNED_IN = "No captures yet. Take one and its link is copied for you.";
const EMPTY_SIGNED_OUT = "Sign in below, then every capture gets a link you can share.";

const timeFormat = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

export function sizeText(item) {
  return `${item.video ? "Video · " : ""}${item.width} × ${item.height}`;
}

function copyLink(id) {
  invoke("copy_link", { id }).then(() => showToast("Link copied"), () => {});
}

function historyItem(item) {
  const id = item.id;
  const open = () => send("open_link", { id });
  const img = make("img", {
    attrs: { src: item.imageUrl, alt: "", loading: "lazy", width: "72", height: "48" },
    // A thumbnail that cannot load leaves the plain frame rather than a broken-image icon.
    on: { error: (e) => { e.target.style.visibility = "hidden"; } },
  });
  const thumb = make("button", {
    className: item.video ? "thumb video" : "thumb",
    attrs: { type: "button", tabindex: "-1", "aria-hidden": "true" },
    on: { click: open },
  }, item.video ? [img, make("span", { className: "play-badge" })] : [img]);
  const actions = make("div", { className: "actions" }, [
    make("button", { className: "link copy", text: "Copy link", attrs: { type: "button" }, on: { click: () => copyLink(id) } }),
    make("button", { className: "link open", text: "Open", attrs: { type: "button" }, on: { click: open } }),
  ]);
  const details = make("div", { className: "details" }, [
    make("span", { className: "time", text: timeFormat.format(new Date(item.takenAt)) }),
    make("span", { className: "size", text: sizeText(item) }),
    actions,
  ]);
  const remove = make("button", {
    className: "remove",
    text: "×",
    attrs: { type: "button", title: "Remove (the link stops working)", "aria-label": "Remove this capture; its link stops working" },
    on: { click: () => send("remove_capture", { id }) },
  });
  return make("li", { className: "capture-item" }, [thumb, details, remove]);
}

export function renderHistory(history, accountState) {
  const empty = byId("empty");
  show(empty, history.length === 0);
  setText(empty, accountState === "signedIn" ? EMPTY_SIGNED_IN : EMPTY_SIGNED_OUT);
  byId("history").replaceChildren(...history.map(historyItem));
}
