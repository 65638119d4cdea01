// The panel where the user changes the four global shortcuts.
// While a row listens, the program has let its shortcuts go, so key presses
// reach this page; every press then goes to the program as the new shortcut.
import { invoke, listen, errorText } from "../core.js";
import { byId, show, setText, togglePanel } from "../lib/dom.js";
import { showToast } from "../lib/toast.js";

const MODIFIER_CODES = new Set(
  ["Shift", "Control", "Alt", "Meta", "OS"].flatMap((m) => [m, `${m}Left`, `${m}Right`]),
);

// The Super (logo) keys. WebKitGTK on X11 reports them as "OSLeft"/"OSRight"
// and never sets metaKey while they are held, so the page keeps track itself.
const SUPER_CODES = new Set(["MetaLeft", "MetaRight", "OSLeft", "OSRight"]);
const superHeld = new Set();

// A desktop that holds a key (Print Screen in many window managers) grabs the
// keyboard while it is pressed, and the window may lose the focus for that
// moment; the program then reports the key with "shortcut-problem". Only an
// absence longer than this is the user switching to another window, which ends
// listening.
const FOCUS_GRACE_MS = 1000;
let focusTimer = null;

const SLOT_KEYS = {
  area: ["areaShortcut", "areaShortcutChosen"],
  full: ["fullShortcut", "fullShortcutChosen"],
  annotate: ["annotateShortcut", "annotateShortcutChosen"],
  video: ["videoShortcut", "videoShortcutChosen"],
};

let listening = null;

const rows = () => [...document.querySelectorAll(".shortcut-row")];

function showProblem(text) {
  const problem = byId("shortcut-problem");
  setText(problem, text);
  show(problem, text !== null);
}

function markRows() {
  for (const row of rows()) row.classList.toggle("listening", row.dataset.action === listening);
  show(byId("shortcut-listening"), listening !== null);
}

function stopListening() {
  listening = null;
  showProblem(null);
  markRows();
}

function cancelFocusTimer() {
  clearTimeout(focusTimer);
  focusTimer = null;
}

async function endListening() {
  cancelFocusTimer();
  if (listening === null) return;
  stopListening();
  await invoke("end_shortcut_change").catch(() => {});
}

async function startListening(action) {
  showProblem(null);
  try {
    await invoke("begin_shortcut_change");
  } catch (e) {
    showProblem(errorText(e));
    return;
  }
  listening = action;
  markRows();
}

function onChange(action) {
  if (listening === action) endListening();
  else startListening(action);
}

async function onReset(action) {
  cancelFocusTimer();
  listening = null;
  markRows();
  try {
    await invoke("reset_shortcut", { action });
    showProblem(null);
  } catch (e) {
    showProblem(errorText(e));
    // A rejected reset leaves a change in progress, with every shortcut let
    // go; nothing listens any more, so end it here.
    await invoke("end_shortcut_change").catch(() => {});
  }
}

async function sendPress(action, e) {
  const meta = e.metaKey || superHeld.size > 0;
  const pressed = { ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta, code: e.code };
  try {
    await invoke("set_shortcut", { action, pressed });
  } catch (err) {
    if (listening === action) showProblem(errorText(err));
    return;
  }
  // The program ends the change itself and broadcasts the new labels.
  stopListening();
  showToast("Shortcut changed");
}

function onKeyDown(e) {
  if (SUPER_CODES.has(e.code)) superHeld.add(e.code);
  if (listening === null) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (e.repeat || MODIFIER_CODES.has(e.code)) return;
  if (e.code === "Escape") endListening();
  else sendPress(listening, e);
}

function onKeyUp(e) {
  superHeld.delete(e.code);
}

function onBlur() {
  // Keys let go elsewhere send no key-up here.
  superHeld.clear();
  if (listening === null || focusTimer !== null) return;
  focusTimer = setTimeout(() => {
    focusTimer = null;
    endListening();
  }, FOCUS_GRACE_MS);
}

function onFocus() {
  cancelFocusTimer();
}

// A key that another app holds never reaches the page; the program says so.
function onHeldElsewhere(text) {
  if (listening !== null) showProblem(text);
}

function toggleShortcuts() {
  if (!togglePanel("shortcuts", "toggle-shortcuts", "Hide shortcuts", "Change shortcuts")) endListening();
}

export function attachShortcutPanel() {
  byId("toggle-shortcuts").addEventListener("click", toggleShortcuts);
  for (const row of rows()) {
    const action = row.dataset.action;
    row.querySelector(".shortcut-change").addEventListener("click", () => onChange(action));
    row.querySelector(".shortcut-reset").addEventListener("click", () => onReset(action));
  }
  // Capture phase on the window: nothing else on the page sees a press while a row listens.
  window.addEventListener("keydown", onKeyDown, true);
  window.addEventListener("keyup", onKeyUp, true);
  window.addEventListener("blur", onBlur);
  window.addEventListener("focus", onFocus);
  listen("shortcut-problem", onHeldElsewhere).catch(() => {});
}

export function renderShortcutRows(view) {
  for (const row of rows()) {
    const [labelKey, chosenKey] = SLOT_KEYS[row.dataset.action];
    setText(row.querySelector(".shortcut-keys"), view[labelKey]);
    show(row.querySelector(".shortcut-reset"), view[chosenKey] === true);
    if (row.dataset.action === "video") show(row, Boolean(view.videoAvailable));
  }
}
