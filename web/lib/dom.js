// Small DOM helpers shared by the pages.

export function byId(id) {
  const el = document.getElementById(id);
  if (!el) throw new Error(`missing element #${id}`);
  return el;
}

export function show(el, visible) {
  el.hidden = !visible;
}

// Opens a folding panel when it is closed and closes it when it is open; its
// toggle button names what the next click does. Returns whether it is open now.
export function togglePanel(panelId, toggleId, closeText, openText) {
  const panel = byId(panelId);
  const open = panel.hidden;
  show(panel, open);
  const toggle = byId(toggleId);
  toggle.textContent = open ? closeText : openText;
  toggle.setAttribute("aria-expanded", String(open));
  return open;
}

// Sets plain text (never HTML).
export function setText(el, text) {
  el.textContent = text ?? "";
}

// Creates an element with optional properties, attributes and children.
export function make(tag, { className, text, attrs, on } = {}, children = []) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  if (attrs) for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  if (on) for (const [type, fn] of Object.entries(on)) el.addEventListener(type, fn);
  for (const child of children) el.append(child);
  return el;
}
