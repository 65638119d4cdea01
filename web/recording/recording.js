// The recording indicator: counts down by the page's own clock; it does not
// know when the recording really ends, so it says "Finishing…" until closed.

export function secondsFromQuery(search) {
  const seconds = Number(new URLSearchParams(search).get("seconds") ?? "");
  return Number.isFinite(seconds) ? seconds : 0;
}

export function indicatorText(msLeft) {
  const left = Math.max(0, Math.ceil(msLeft / 1000));
  return left > 0 ? `Recording · ${left} s left` : "Finishing…";
}

const end = Date.now() + secondsFromQuery(location.search) * 1000;
const label = document.getElementById("left");
const tick = () => {
  label.textContent = indicatorText(end - Date.now());
};
tick();
setInterval(tick, 200);
