// The last named watermark place, remembered across editor windows.
import { PLACES } from "./geometry.js";

const KEY = "ruvo.watermark.place";
const DEFAULT_PLACE = "bottom-right";

export function rememberedPlace() {
  try {
    const value = localStorage.getItem(KEY);
    return PLACES.includes(value) ? value : DEFAULT_PLACE;
  } catch {
    return DEFAULT_PLACE;
  }
}

export function rememberPlace(place) {
  try {
    localStorage.setItem(KEY, place);
  } catch {
    // Without storage the place is simply not remembered.
  }
}
