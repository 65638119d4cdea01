#include "account/callback_url.h"

#include <arpa/inet.h>

#include <cstdint>
#include <vector>

#include "support/utf8_text.h"

namespace ruvo {

namespace {

constexpr std::string_view ORIGIN = "http://localhost";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A % not followed by two hex digits is kept as it is, so "%4" and "%zz" stay literal
        // while "%41" becomes A.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The WHATWG IPv4 number parser: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // "0x1F" reads as hexadecimal 31, "017" as octal 15, a lone "0" as decimal; a bare "0x" prefix
    // with nothing after gives 0.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // already too big; stop growing
    }
    return value;
}

// Always returns at least one part: an empty text gives one empty part and "a." gives "a" and an
// empty part, so back() is safe on the result.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// A host "ends in a number" when its last label (ignoring one empty label at
// the end) is all digits or a 0x number; such a host must be a valid IPv4 address.
bool ends_in_number(std::string_view host) {
    auto labels = split(host, '.');
    // One trailing dot is ignored, as in "a.1."; a host that is only an empty label is not a
    // number. Since "0x" parses as 0, "a.0x" also ends in a number.
    if (labels.back().empty()) {
        if (labels.size() == 1) return false;
        labels.pop_back();
    }
    std::string_view last = labels.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value();
}

bool valid_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return false;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return false;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return false;
    // The last part fills the bytes the earlier ones left: with one part it must be below 2^32,
    // with two below 2^24, with four below 256; e.g. "127.1" passes since 1 < 2^24.
    return numbers.back() < (1ull << (8 * (5 - numbers.size())));
}

bool forbidden_domain_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '#': case '%': case '/': case ':': case '<': case '>': case '?':
        case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    // A bracketed host must be an IPv6 literal that inet_pton accepts; anything else is checked as
    // a domain after percent-decoding, so "%6C" counts as l.
    if (host.front() == '[') {
        if (host.size() < 2 || host.back() != ']') return false;
        const std::string inner(host.substr(1, host.size() - 2));
        unsigned char address[16];
        return inet_pton(AF_INET6, inner.c_str(), address) == 1;
    }
    const std::string domain = utf8::lossy(percent_decode(host));
    if (domain.empty()) return false;
    for (char c : domain)
        if (forbidden_domain_char(static_cast<unsigned char>(c))) return false;
    std::string lowered;
    for (char c : domain) lowered += lower(c);
    // Lowering first lets "0X7F.1" read as hexadecimal; a domain whose last label is a number is
    // valid only as IPv4, so "example.123" fails while "example.com" passes.
    if (ends_in_number(lowered)) return valid_ipv4(lowered);
    return true;
}

bool valid_port(std::string_view port) {
    // Digits only; an empty port, as in "localhost:", passes, and the loop stops at the first
    // digit that takes the value past 65535.
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::uint32_t value = 0;
    for (char c : port) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

// The authority: optional userinfo before the last "@", the host, an optional ":port".
bool valid_authority(std::string_view authority) {
    std::string_view host_port = authority;
    // Userinfo ends at the last @, so "a@b@localhost" keeps localhost as the host; an @ with
    // nothing after it is refused.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        host_port = authority.substr(at + 1);
        if (host_port.empty()) return false;
    }
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    // The first colon outside brackets splits host from port, so the colons inside "[::1]:8080"
    // stay in the host.
    for (std::size_t i = 0; i < host_port.size(); ++i) {
        if (host_port[i] == '[') in_brackets = true;
        if (host_port[i] == ']') in_brackets = false;
        if (host_port[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host = host_port.substr(0, colon);
    if (!valid_host(host)) return false;
    return colon == std::string_view::npos || valid_port(host_port.substr(colon + 1));
}

// Controls, DEL, bytes from 0x80 and the listed characters are written as %XX; % itself passes
// through, so existing escapes are kept.
bool in_path_encode_set(unsigned char c) {
    if (c < 0x20 || c >= 0x7F) return true;
    switch (c) {
        case ' ': case '"': case '#': case '<': case '>': case '?': case '`': case '{': case '}': case '^':
            return true;
        default:
            return false;
    }
}

std::string encode_path_segment(std::string_view segment) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_path_encode_set(c)) {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// The path of a special URL: "/" and "\" separate segments, "." and ".."
// segments (also percent-encoded) are resolved, the result never is empty.
std::string serialise_path(std::string_view raw) {
    // One leading separator is dropped; a double-dot segment pops the previous one, never past the
    // root, and a dot segment ending the path leaves an empty last segment. E.g. "/a/../b" gives
    // "/b", "/a/.." gives "/", "/a/." gives "/a/", and an empty path gives "/".
    if (!raw.empty() && (raw.front() == '/' || raw.front() == '\\')) raw.remove_prefix(1);
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        const bool end = i == raw.size();
        if (!end && raw[i] != '/' && raw[i] != '\\') continue;
        const std::string_view buffer = raw.substr(start, i - start);
        const bool slash = !end;
        if (is_double_dot(buffer)) {
            if (!segments.empty()) segments.pop_back();
            if (!slash) segments.emplace_back();
        } else if (is_single_dot(buffer)) {
            if (!slash) segments.emplace_back();
        } else {
            segments.push_back(encode_path_segment(buffer));
        }
        if (end) break;
        start = i + 1;
    }
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    return path;
}

}  // namespace

std::optional<ParsedUrl> parse_callback_target(std::string_view target) {
    std::string input = std::string(ORIGIN) + std::string(target);
    // A URL parser drops trailing C0 controls and spaces and every tab or line break.
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.pop_back();
    std::erase_if(input, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });

    std::string_view rest = std::string_view(input).substr(std::string_view("http://").size());
    const std::size_t authority_end = rest.find_first_of("/\\?#");
    const std::string_view authority = rest.substr(0, authority_end);
    if (!valid_authority(authority)) return std::nullopt;
    rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    ParsedUrl url;
    const auto question = rest.find('?');
    url.path = serialise_path(rest.substr(0, question));
    // The query stays encoded; a "?" with nothing after gives an empty query, which query_param
    // treats differently from none.
    if (question != std::string_view::npos) url.query = std::string(rest.substr(question + 1));
    return url;
}

std::string form_urldecode(std::string_view text) {
    // Plus becomes a space before percent-decoding, so "a+b%2B" gives "a b+"; the result then goes
    // through utf8::lossy.
    std::string plus_as_space(text);
    for (char& c : plus_as_space)
        if (c == '+') c = ' ';
    return utf8::lossy(percent_decode(plus_as_space));
}

std::optional<std::string> query_param(const ParsedUrl& url, std::string_view name) {
    if (!url.query) return std::nullopt;
    // Empty pieces from "&&" are skipped; names are compared after decoding and the first match
    // wins, so "state=a&state=b" yields a, and a name without = yields an empty value.
    for (std::string_view piece : split(*url.query, '&')) {
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        const std::string_view raw_name = piece.substr(0, eq);
        const std::string_view raw_value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (form_urldecode(raw_name) == name) return form_urldecode(raw_value);
    }
    return std::nullopt;
}

}  // namespace ruvo
