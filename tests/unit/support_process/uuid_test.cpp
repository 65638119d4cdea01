/*
 * Checks that uuid_v4_from_bytes formats 16 bytes as a version 4 UUID with the version and variant
 * bits forced, and that uuid_v4 produces well-formed values that do not repeat.
 */
#include "support/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace ruvo {
namespace {

// The third group must start with 4 (the version) and the fourth with 8, 9, a or b (variant bits
// 10).
const std::regex kV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(Uuid, SetsVersionAndVariantBitsWhateverTheBytes) {
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xFF);
    EXPECT_EQ(uuid_v4_from_bytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(uuid_v4_from_bytes({}), "00000000-0000-4000-8000-000000000000");
    // Byte 6, 0xcd, keeps its low nibble and becomes 0x4d; byte 8, 0x01, becomes 0x81, giving
    // "4def" and "8123".
    EXPECT_EQ(uuid_v4_from_bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                                  0xcd, 0xef}),
              "01234567-89ab-4def-8123-456789abcdef");
}

TEST(Uuid, RandomOnesAreWellFormedAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = uuid_v4();
        EXPECT_TRUE(std::regex_match(id, kV4)) << id;
        seen.insert(id);
    }
    // A set of exactly 200 means none of the 200 values repeated.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace ruvo
