/*
 * Builds the script each page gets at document start. The JavaScript body is kept as a raw string.
 * bridge_script puts the rejection answer type in place of its placeholder. It then wraps the body
 * in a strict-mode function that defines LABEL from the window label. json_string escapes that
 * label, so any label text becomes a string value in the script and never part of its source.
 * Because of the substitution, the page's invoke checks for exactly the type the scheme handler
 * puts on rejections.
 */
#include "platform/gtk/bridge_script.h"

#include <cstdio>

namespace ruvo::platform::gtk {

namespace {

// invoke(command, args): a plain value goes as JSON (no args: {}), bytes
// (ArrayBuffer, typed array, DataView, Blob) go raw. The answer is the parsed
// JSON, an ArrayBuffer, or a rejection with the error text.
// listen(event, callback): only the main window's page may subscribe; the
// callback gets the event's payload; resolves with a function that unsubscribes.
// emit(event, payload): how the program delivers an event to this page.
constexpr std::string_view script_body = R"js(
  if (window.__RUVO__) return;
  const INVOKE = "ruvo://localhost/__invoke/";
  const REJECTED = "%REJECT%";
  const listeners = new Map();
  const isBytes = (value) =>
    value instanceof ArrayBuffer || ArrayBuffer.isView(value) ||
    (typeof Blob !== "undefined" && value instanceof Blob);
  const errorText = (e) => (e instanceof Error ? e.message : String(e));

  async function invoke(command, args) {
    const raw = isBytes(args);
    let body = raw ? args : JSON.stringify(args === undefined ? {} : args);
    // WebKit hands the program a Blob body as a reference it cannot read:
    // send the Blob's bytes instead.
    if (typeof Blob !== "undefined" && body instanceof Blob) body = await body.arrayBuffer();
    let response;
    try {
      response = await fetch(INVOKE + encodeURIComponent(String(command)), {
        method: "POST",
        headers: { "Content-Type": raw ? "application/octet-stream" : "application/json" },
        body,
      });
    } catch (e) {
      throw `could not reach the program: ${errorText(e)}`;
    }
    const type = response.headers.get("Content-Type") || "";
    if (type.startsWith("application/octet-stream")) return await response.arrayBuffer();
    const text = await response.text();
    let value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      throw `unreadable answer to ${command}: ${errorText(e)}`;
    }
    if (type.startsWith(REJECTED) || !response.ok) throw typeof value === "string" ? value : JSON.stringify(value);
    return value;
  }

  function listen(event, callback) {
    if (LABEL !== "main") return Promise.reject(`event.listen not allowed on window \`${LABEL}\``);
    if (typeof callback !== "function") return Promise.reject("event.listen needs a callback function");
    let entries = listeners.get(event);
    if (!entries) listeners.set(event, (entries = new Set()));
    const entry = { callback };
    entries.add(entry);
    return Promise.resolve(() => { entries.delete(entry); });
  }

  function emit(event, payload) {
    const entries = listeners.get(event);
    if (!entries) return;
    for (const { callback } of [...entries]) {
      try {
        callback(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, "__RUVO__", {
    value: Object.freeze({ invoke, listen, emit }),
    writable: false,
    configurable: false,
  });
)js";

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast keeps bytes above 0x7f from being read as control characters; with a signed
            // char they would be negative.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                // Eight bytes hold the six characters of the escape plus the terminator.
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string bridge_script(std::string_view window_label) {
    std::string body(script_body);
    const std::string marker = "%REJECT%";
    // Replaces the single placeholder, the value of REJECTED, so the page tests against the same
    // type the handler labels rejections with.
    body.replace(body.find(marker), marker.size(), answer_reject_type);
    // The body opens with a bare return for a page that already has __RUVO__, which is only valid
    // inside a function. The wrapper also keeps LABEL and the helpers out of the page's global
    // scope. For label main, the head reads const LABEL = "main";
    return "(() => {\n  \"use strict\";\n  const LABEL = " + json_string(window_label) + ";" + body + "})();\n";
}

}  // namespace ruvo::platform::gtk
