// One toast per page: a new one replaces the text on screen and restarts its time.
import { byId } from "./dom.js";

export const TOAST_MS = 1400;
let timer = null;

export function showToast(text) {
  const toast = byId("toast");
  toast.textContent = text;
  toast.classList.add("show");
  clearTimeout(timer);
  timer = setTimeout(() => {
    toast.classList.remove("show");
    timer = null;
  }, TOAST_MS);
}
