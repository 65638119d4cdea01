/*
 * Makes version-4 UUID text. uuid_v4 fills 16 bytes from getrandom and passes them to
 * uuid_v4_from_bytes, which sets the version and variant bits and writes the bytes as hex with
 * dashes. Given the same bytes, uuid_v4_from_bytes always returns the same text.
 */
#include "support/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ruvo {

std::string uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes) {
    // The 13th hex digit becomes 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10, so the 17th digit is 8, 9, a or b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12: 32 digits plus 4 dashes
        // make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

std::string uuid_v4() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked, so the loop adds n and asks again for the
        // rest. An interrupted call is retried.
        ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without an entropy source no name can be trusted to be unique.
            std::fprintf(stderr, "no random bytes from the system: %s\n", std::strerror(errno));
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
    return uuid_v4_from_bytes(bytes);
}

}  // namespace ruvo
