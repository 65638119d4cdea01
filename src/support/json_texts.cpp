// The reader's texts: how it names values it did not expect and the messages
// built from them.
#include <cstdint>

#include "support/json_reader.h"
#include "support/json_writer.h"

namespace ruvo {

namespace {

struct Range {
    std::uint32_t lo, hi;
};

// Characters that the debug quoting writes as \u{...}: controls, format
// characters, separators other than the space, private use, noncharacters and
// the common combining marks. (A close subset of Rust's printable and
// grapheme-extend tables; these only appear in error texts.)
constexpr Range kEscaped[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0483, 0x0489},
    {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},
    {0x0600, 0x0605},   {0x0610, 0x061A},   {0x061C, 0x061C},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DD},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x1AB0, 0x1ACE},
    {0x1DC0, 0x1DFF},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
    {0x20D0, 0x20F0},   {0x3000, 0x3000},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xE000, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFF9E, 0xFF9F},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
};

// Scans all of kEscaped and returns on the first span that holds cp, so the spans may come in any
// order. Both ends of each span count.
bool escaped_in_debug(std::uint32_t cp) {
    // The mask keeps bits 1 to 15, so the last two code points of every plane match: 0x1FFFF &
    // 0xFFFE = 0xFFFE.
    if ((cp & 0xFFFE) == 0xFFFE) return true;  // noncharacters U+xFFFE, U+xFFFF
    for (const Range& r : kEscaped)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

// Next code point of `s` at `i`; an invalid byte reads as U+FFFD.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte alone sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
    // and 11110xxx gives 4. A continuation byte, or 0xF8 and up, gives 0.
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    // Any failure consumes only one byte, so i always advances. The bytes after it are read
    // afresh, and each stray one yields its own U+FFFD.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // For example, with C3 A9 the lead keeps 0x03, and then (0x03 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    i += len;
    return cp;
}

// Writes lower-case hex without leading zeros. The do-while turns 0 into 0, and 0x200B gives 200b.
std::string hex(std::uint32_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kHex[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return out;
}

}  // namespace

std::string json_debug_quote(std::string_view utf8) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        // i has already moved past the sequence, so begin keeps its start for the copy below.
        const std::size_t begin = i;
        const std::uint32_t cp = next_code_point(utf8, i);
        switch (cp) {
            case 0: out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            default: break;
        }
        // A U+FFFD from a one-byte step at 0x80 or above can only come from an invalid byte. That
        // byte is written as the fixed three bytes rather than copied raw. A U+FFFD present in the
        // input spans three bytes and is copied.
        if (escaped_in_debug(cp))
            out += "\\u{" + hex(cp) + "}";
        else if (cp == 0xFFFD && (i - begin) == 1 && static_cast<unsigned char>(utf8[begin]) >= 0x80)
            out += "\xEF\xBF\xBD";
        else
            out.append(utf8.substr(begin, i - begin));
    }
    out += "\"";
    return out;
}

// Names a value for the messages below. A Float 1.5 gives floating point `1.5` and a string is
// debug-quoted. Arrays and objects are named by kind only.
std::string json_unexpected(const JsonValue& value) {
    switch (value.kind()) {
        case JsonKind::Null: return "null";
        case JsonKind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
        case JsonKind::UInt: return "integer `" + std::to_string(value.as_uint()) + "`";
        case JsonKind::Int: return "integer `" + std::to_string(value.as_int()) + "`";
        case JsonKind::Float: return "floating point `" + format_json_float(value.as_float()) + "`";
        case JsonKind::String: return "string " + json_debug_quote(value.as_string());
        case JsonKind::Array: return "sequence";
        case JsonKind::Object: return "map";
        case JsonKind::Broken: break;
    }
    // Broken falls through to here and uses the value's own problem message, or invalid JSON when
    // it has none.
    return value.problem() ? value.problem()->message : "invalid JSON";
}

// One name gives `a`, two give `a` or `b`, and more give one of `a`, `b`, `c`. An empty span would
// leave a bare one of, which json_unknown_variant checks for first.
std::string json_one_of(std::span<const std::string_view> names) {
    auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (names.size() == 1) return quoted(names[0]);
    if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += quoted(names[i]);
    }
    return out;
}

// A String x with expected a number reads invalid type: string "x", expected a number, at the
// value's position.
JsonError json_invalid_type(const JsonValue& value, std::string_view expected) {
    return {"invalid type: " + json_unexpected(value) + ", expected " + std::string(expected), value.position()};
}

JsonError json_invalid_value(const JsonValue& value, std::string_view expected) {
    return {"invalid value: " + json_unexpected(value) + ", expected " + std::string(expected), value.position()};
}

JsonError json_invalid_length(std::size_t length, std::string_view expected, std::optional<JsonPos> at) {
    return {"invalid length " + std::to_string(length) + ", expected " + std::string(expected), at};
}

JsonError json_missing_field(std::string_view name, std::optional<JsonPos> at) {
    return {"missing field `" + std::string(name) + "`", at};
}

JsonError json_duplicate_field(std::string_view name, std::optional<JsonPos> at) {
    return {"duplicate field `" + std::string(name) + "`", at};
}

JsonError json_unknown_variant(std::string_view word, std::span<const std::string_view> names,
                               std::optional<JsonPos> at) {
    if (names.empty()) return {"unknown variant `" + std::string(word) + "`, there are no variants", at};
    return {"unknown variant `" + std::string(word) + "`, expected " + json_one_of(names), at};
}

}  // namespace ruvo
