/*
 * Form-encodes text byte by byte; pairs are joined in their given order.
 */
#include "cloud/form_encoding.h"

namespace ruvo::cloud {

std::string form_urlencode_component(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Bytes are tested unsigned so that UTF-8 sequences encode correctly: "é" (C3 A9) gives
        // "%C3%A9", and "a b&c" gives "a+b%26c".
        auto b = static_cast<unsigned char>(ch);
        bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' ||
                    b == '-' || b == '.' || b == '_';
        if (keep) {
            out += ch;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::string form_urlencode(const FormPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // No "&" before the first pair; every pair adds "=", so an empty name and value still give
        // "=".
        if (!out.empty()) out += '&';
        out += form_urlencode_component(name);
        out += '=';
        out += form_urlencode_component(value);
    }
    return out;
}

}  // namespace ruvo::cloud
