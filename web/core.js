// The one door from a page to the program: the shell injects window.__RUVO__.
// Opened without the shell (in a plain browser), a page runs as a demonstration:
// commands reject and pages fall back to their empty or sample state.

const NOT_IN_APP = "This page is not running inside Davodo Ruvo.";

function bridge() {
  return typeof window !== "undefined" ? window.__RUVO__ : undefined;
}

export function hasBridge() {
  return Boolean(bridge());
}

// Calls a command. args: a plain object (sent as JSON) or raw bytes.
// Resolves with the parsed answer or an ArrayBuffer; rejects with the error text.
export function invoke(command, args = {}) {
  const b = bridge();
  if (!b) return Promise.reject(NOT_IN_APP);
  try {
    return Promise.resolve(b.invoke(command, args));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

// Calls a command whose answer the page does not use; a rejection is dropped.
export function send(command, args = {}) {
  invoke(command, args).catch(() => {});
}

// Subscribes to a program event; resolves with an unlisten function.
export function listen(event, callback) {
  const b = bridge();
  if (!b) return Promise.reject(NOT_IN_APP);
  try {
    return Promise.resolve(b.listen(event, callback));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

// The text of a rejection: an error object's message, else the value as a string.
export function errorText(reason) {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
