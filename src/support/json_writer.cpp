/*
 * Turns strings and doubles into JSON text. append_json_string escapes byte by byte, so multi-byte
 * UTF-8 passes through unchanged. format_json_float takes the shortest round-trip digits and the
 * exponent from std::to_chars and lays them out in plain or exponent notation. The two functions
 * share no state.
 */
#include "support/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ruvo {

void append_json_string(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + utf8.size() + 2);
    out.push_back('"');
    for (char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

std::string format_json_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out;
    // The sign is taken before the zero test so that -0.0 keeps its minus.
    if (std::signbit(value)) out.push_back('-');
    if (value == 0) return out + "0.0";

    // The shortest digits that read back to the value, and their exponent.
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back: 1234.5 gives
    // 1.2345e+03, so digits is 12345 and exp10 is 3. strtol accepts the sign.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    const long exp10 = std::strtol(std::string(sci.substr(e + 1)).c_str(), nullptr, 10);

    const long length = static_cast<long>(digits.size());
    const long kk = exp10 + 1;  // 10^(kk-1) <= value < 10^kk
    const long k = kk - length;  // value = digits * 10^k
    // For 1234.5, kk is 4 and k is -1, so the second branch writes 1234.5. 1e15 (k 15, kk 16) gets
    // fifteen zeros and .0, and 1e16 goes to exponent form. 0.001 (kk -2) stays plain, while
    // 1.5e-7 (kk -6) becomes 1.5e-7.
    if (0 <= k && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace ruvo
