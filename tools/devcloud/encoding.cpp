/*
 * Turns kernel randomness and byte strings into the text forms the service hands out. Random ids
 * come out as hex, tokens as base64url, and SHA-256 digests in either form; the file also decodes
 * and encodes form bodies and escapes HTML. random_bytes feeds random_id and random_token, and
 * sha256 feeds both digest encoders. form_decode splits a body on '&' and '=' and leaves the
 * escapes to form_decode_component.
 */
#include "encoding.h"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace devcloud {

namespace {

// getrandom may return fewer bytes than asked for, or fail with EINTR, so the loop keeps asking
// for the rest until all n bytes are filled. Any other error throws.
std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    std::size_t filled = 0;
    while (filled < n) {
        ssize_t got = getrandom(out.data() + filled, n - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source");
        }
        filled += static_cast<std::size_t>(got);
    }
    return out;
}

std::string sha256(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // Returns the 32 raw digest bytes, not text; hex or base64url make them printable.
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Two lower-case digits per byte, high nibble first: 0xA7 gives "a7", so 16 bytes become 32
// characters.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// Returns -1 for a character that is not a hex digit; both letter cases are accepted.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '+' becomes a space and "%2F" becomes '/'. A '%' without two hex digits after it, such as "%zz"
// or a trailing "%4", is kept literally.
std::string form_decode_component(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// 16 bytes give 32 hex digits, and random_token's 32 bytes give 43 base64url characters.
std::string random_id() { return hex(random_bytes(16)); }
std::string random_token() { return base64url(random_bytes(32)); }
std::string sha256_hex(std::string_view text) { return hex(sha256(text)); }
std::string sha256_base64url(std::string_view text) { return base64url(sha256(text)); }

// Each 3 bytes become 4 characters. A leftover of 1 byte gives 2 characters and a leftover of 2
// bytes gives 3, with no '=' padding: "M" (0x4D) gives "TQ".
std::string base64url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (bytes.size() - i == 1) {
        unsigned v = at(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

// Empty pairs from "&&" or a trailing '&' are skipped. A pair without '=' gets an empty value. A
// name given twice keeps every value in the multimap.
std::multimap<std::string, std::string> form_decode(std::string_view body) {
    std::multimap<std::string, std::string> out;
    while (!body.empty()) {
        std::size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        std::string name = form_decode_component(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : form_decode_component(pair.substr(eq + 1));
        out.emplace(std::move(name), std::move(value));
    }
    return out;
}

// Letters, digits and the characters *-._ stay as they are, and a space becomes '+'. Every other
// byte becomes %XX in upper-case hex, so "a b/c" gives "a+b%2Fc".
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto encode = [](std::string_view s) {
        std::string out;
        for (unsigned char b : s) {
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
                b == '.' || b == '_') {
                out += static_cast<char>(b);
            } else if (b == ' ') {
                out += '+';
            } else {
                out += '%';
                out += digits[b >> 4];
                out += digits[b & 0x0F];
            }
        }
        return out;
    };
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i) out += '&';
        out += encode(pairs[i].first) + "=" + encode(pairs[i].second);
    }
    return out;
}

// Replaces the five characters that can end text or an attribute value in HTML. The result can
// then go between tags or inside a double- or single-quoted attribute.
std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace devcloud
