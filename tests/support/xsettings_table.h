/*
 * Serialises a list of XSetting values into the byte layout of an X settings table, in little- or
 * big-endian order. The table opens with a byte-order byte, three zero bytes, a serial and a
 * count. Each setting then follows as a type byte, a zero byte, a 2-byte name length, the name
 * padded to 4 bytes, a change serial and a payload that depends on the type. The factory functions
 * fill just the fields that their type uses.
 */
#pragma once
// Builds an X settings manager's table (the bytes of _XSETTINGS_SETTINGS), as
// a settings daemon publishes it, for the tests that read one.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ruvo::test {

struct XSetting {
    // The enum values are the type bytes written for each setting.
    enum Type : std::uint8_t { Integer = 0, String = 1, Color = 2 } type = Integer;
    std::string name;
    std::int32_t integer = 0;  // Integer
    std::string text;          // String
};

inline XSetting integer_setting(std::string name, std::int32_t value) {
    return XSetting{XSetting::Integer, std::move(name), value, {}};
}
inline XSetting text_setting(std::string name, std::string text) {
    return XSetting{XSetting::String, std::move(name), 0, std::move(text)};
}
inline XSetting colour_setting(std::string name) { return XSetting{XSetting::Color, std::move(name), 0, {}}; }

inline std::string xsettings_table(const std::vector<XSetting>& settings, bool big_endian = false) {
    std::string out;
    // Writes the low `size` bytes of value in the chosen order. For example, put(7, 4) gives 07 00
    // 00 00 in little-endian order and 00 00 00 07 in big-endian order.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (big_endian ? size - 1 - i : i);
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    // The header is 12 bytes and each setting ends aligned, so this pads to a 4-byte boundary. A
    // 5-byte name, for example, gets 3 zero bytes.
    const auto pad = [&] {
        while (out.size() % 4 != 0) out.push_back('\0');
    };
    // The first byte tells readers the byte order: 1 for big-endian, 0 for little-endian.
    out.push_back(big_endian ? 1 : 0);
    out.append(3, '\0');
    put(7, 4);  // the table's serial
    put(static_cast<std::uint32_t>(settings.size()), 4);
    for (const XSetting& s : settings) {
        out.push_back(static_cast<char>(s.type));
        out.push_back('\0');
        put(static_cast<std::uint32_t>(s.name.size()), 2);
        out += s.name;
        pad();
        put(3, 4);  // the serial of its last change
        if (s.type == XSetting::Integer) {
            put(static_cast<std::uint32_t>(s.integer), 4);
        } else if (s.type == XSetting::String) {
            put(static_cast<std::uint32_t>(s.text.size()), 4);
            out += s.text;
            pad();
        } else {
            // A colour payload is four 2-byte channels, 8 bytes in all, each written as 0xFFFF.
            for (int channel = 0; channel < 4; ++channel) put(0xFFFF, 2);
        }
    }
    return out;
}

}  // namespace ruvo::test
