#pragma once
// Reading the request target of a sign-in callback as a URL: the target is put
// behind "http://localhost" and parsed the way a WHATWG URL parser parses an
// http URL, as far as deciding whether it parses at all, its path and its query.
#include <optional>
#include <string>
#include <string_view>

namespace ruvo {

struct ParsedUrl {
    std::string path;                  // serialised, e.g. "/callback"
    std::optional<std::string> query;  // without the "?"; none when the URL has no "?"
};

// None when "http://localhost" + target is not a valid URL (for example a bad
// port, an empty host after "@", a forbidden host character).
std::optional<ParsedUrl> parse_callback_target(std::string_view target);

// The value of the first query pair whose name is `name`, both read as
// application/x-www-form-urlencoded; later duplicates are ignored.
std::optional<std::string> query_param(const ParsedUrl& url, std::string_view name);

// application/x-www-form-urlencoded decoding of one name or value: "+" is a
// space, "%" and two hex digits that byte, the bytes read as UTF-8 with
// invalid sequences replaced.
std::string form_urldecode(std::string_view text);

}  // namespace ruvo
