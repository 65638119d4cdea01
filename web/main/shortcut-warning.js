// The sentences that say why shortcuts do not work: keys another app holds,
// and keys the desktop does not give apps at all. A shortcut the desktop has
// not answered for yet is named in neither.

// The slots as the page names them, in its order; video only when offered.
function slots(view) {
  const all = [
    { word: "area", label: view.areaShortcut, ok: view.areaShortcutOk, status: view.areaShortcutStatus },
    { word: "full", label: view.fullShortcut, ok: view.fullShortcutOk, status: view.fullShortcutStatus },
    { word: "annotate", label: view.annotateShortcut, ok: view.annotateShortcutOk, status: view.annotateShortcutStatus },
  ];
  if (view.videoAvailable) {
    all.push({ word: "video", label: view.videoShortcut, ok: view.videoShortcutOk, status: view.videoShortcutStatus });
  }
  return all;
}

const notOffered = (slot) => !slot.ok && slot.status === "notOffered";
const taken = (slot) => !slot.ok && slot.status !== "notOffered" && slot.status !== "pending";

function joinLabels(labels) {
  const last = labels[labels.length - 1];
  return labels.length === 1 ? last : `${labels.slice(0, -1).join(", ")} and ${last}`;
}

// Labels of the slots whose keys another app holds, in the order the page names them.
export function blockedLabels(view) {
  const labels = slots(view).filter(taken).map((slot) => slot.label);
  if (view.printScreenOk === false) labels.push("Print Screen");
  return labels;
}

// "A is …", "A and B are …", "A, B and C are …"; null when nothing is blocked.
export function warningText(labels) {
  if (labels.length === 0) return null;
  const verb = labels.length === 1 ? "is" : "are";
  return `${joinLabels(labels)} ${verb} in use by another app, so use the buttons or the menu instead.`;
}

// Where the desktop gives no global shortcuts, the user binds a key to the
// program's command in the desktop's own keyboard settings; null when the
// desktop withholds none.
export function desktopText(view) {
  const shown = slots(view);
  const missing = shown.filter(notOffered);
  if (missing.length === 0) return null;
  const [first, ...others] = missing.map((slot) => slot.word);
  const command = `Bind a key to "davodo-ruvo --capture ${first}"${others.length ? ` (or ${others.join(", ")})` : ""}` +
    " in its keyboard settings.";
  if (missing.length === shown.length) return `This desktop does not let apps set global shortcuts. ${command}`;
  return `This desktop did not give ${joinLabels(missing.map((slot) => slot.label))} to this app. ${command}`;
}

// Everything the warning line says, or null.
export function shortcutWarning(view) {
  const sentences = [warningText(blockedLabels(view)), desktopText(view)].filter((s) => s !== null);
  return sentences.length ? sentences.join(" ") : null;
}
