// The sentence that names the shortcuts another app holds.

// Labels of the slots whose registration failed, in the order the page names them.
export function blockedLabels(view) {
  const labels = [];
  if (!view.areaShortcutOk) labels.push(view.areaShortcut);
  if (!view.fullShortcutOk) labels.push(view.fullShortcut);
  if (!view.annotateShortcutOk) labels.push(view.annotateShortcut);
  if (view.videoAvailable && !view.videoShortcutOk) labels.push(view.videoShortcut);
  if (view.printScreenOk === false) labels.push("Print Screen");
  return labels;
}

// "A is …", "A and B are …", "A, B and C are …"; null when nothing is blocked.
export function warningText(labels) {
  if (labels.length === 0) return null;
  const last = labels[labels.length - 1];
  const names = labels.length === 1 ? last : `${labels.slice(0, -1).join(", ")} and ${last}`;
  const verb = labels.length === 1 ? "is" : "are";
  return `${names} ${verb} in use by another app, so use the buttons or the menu instead.`;
}
