#pragma once
// The script put into every page at document start: window.__RUVO__, through
// which a page calls the program's commands and hears its events.
#include <string>
#include <string_view>

namespace ruvo::platform::gtk {

// The answer kinds, as the scheme handler labels its answers to __invoke.
inline constexpr const char* answer_json_type = "application/json";
inline constexpr const char* answer_bytes_type = "application/octet-stream";
// A rejection: HTTP status 400 and a JSON string body of this type.
inline constexpr const char* answer_reject_type = "application/vnd.ruvo.rejection+json";
inline constexpr int answer_reject_status = 400;
// The path under which pages call commands: ruvo://localhost/__invoke/<command>.
inline constexpr std::string_view invoke_prefix = "/__invoke/";

// The script for the page of the window with this label.
std::string bridge_script(std::string_view window_label);

// A JSON string literal for text (quotes, backslashes and control characters escaped).
std::string json_string(std::string_view text);

}  // namespace ruvo::platform::gtk
