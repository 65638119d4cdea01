/*
 * Finds one integer setting in the raw bytes of an X settings table. The first byte picks the byte
 * order that XSettingsReader uses to build multi-byte numbers. The reader moves one cursor
 * forward, and each read first checks how many bytes remain, so a short table gives an error
 * instead of reading past the end. Each entry is read or skipped according to its type code.
 */
#include "x11/xsettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Reads the table front to back in the byte order its first byte names.
class XSettingsReader {
public:
    XSettingsReader(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

    bool skip(std::size_t n) {
        // The cursor never passes the end, so this subtraction cannot wrap, and it cannot overflow
        // the way `at_ + n` could.
        if (bytes_.size() - at_ < n) return false;
        at_ += n;
        return true;
    }
    // Rounds up to a multiple of four: n = 5 skips 5 bytes and then 3 more.
    bool skip_padded(std::size_t n) { return skip(n) && skip((4 - n % 4) % 4); }
    std::optional<std::uint32_t> number(std::size_t size) {
        if (bytes_.size() - at_ < size) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Little-endian bytes 01 02 with size 2 give 0x0201.
            const auto byte = static_cast<std::uint8_t>(bytes_[at_ + (big_endian_ ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        at_ += size;
        return value;
    }
    std::optional<std::string_view> text(std::size_t n) {
        if (bytes_.size() - at_ < n) return std::nullopt;
        const std::string_view out = bytes_.substr(at_, n);
        at_ += n;
        return out;
    }

private:
    std::string_view bytes_;
    bool big_endian_;
    std::size_t at_ = 0;
};

enum XSettingType : std::uint32_t { kXSettingInteger = 0, kXSettingString = 1, kXSettingColor = 2 };

}  // namespace

ruvo::Result<std::optional<int>> xsettings_integer(std::string_view table, std::string_view name) {
    const auto cut_short = [] { return ruvo::fail("the X settings table is cut short"); };
    if (table.empty()) return cut_short();
    if (table[0] != 0 && table[0] != 1) return ruvo::fail("the X settings table names no byte order");
    XSettingsReader in(table, table[0] == 1);
    // Skips the byte-order byte and its three padding bytes.
    if (!in.skip(4)) return cut_short();
    const auto serial = in.number(4);
    const auto count = in.number(4);
    if (!serial || !count) return cut_short();
    std::optional<int> found;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = in.number(1);
        if (!type || !in.skip(1)) return cut_short();
        const auto name_length = in.number(2);
        if (!name_length) return cut_short();
        const auto setting = in.text(*name_length);
        // After the name comes padding to four bytes, then a four-byte field that is read and
        // thrown away.
        if (!setting || !in.skip((4 - *name_length % 4) % 4) || !in.number(4)) return cut_short();
        switch (*type) {
        case kXSettingInteger: {
            const auto value = in.number(4);
            if (!value) return cut_short();
            // The cast through int32 keeps negative values, so 0xFFFFFFFF becomes -1. A later
            // entry with the same name replaces an earlier one.
            if (*setting == name) found = static_cast<int>(static_cast<std::int32_t>(*value));
            break;
        }
        case kXSettingString: {
            const auto length = in.number(4);
            if (!length || !in.skip_padded(*length)) return cut_short();
            // A match stored as a string or colour is an error, not a missing setting.
            if (*setting == name) return ruvo::fail("the X setting " + std::string(name) + " is not a number");
            break;
        }
        case kXSettingColor:
            if (!in.skip(8)) return cut_short();
            if (*setting == name) return ruvo::fail("the X setting " + std::string(name) + " is not a number");
            break;
        default:
            return ruvo::fail("the X settings table holds a setting of unknown type " + std::to_string(*type));
        }
    }
    return found;
}
