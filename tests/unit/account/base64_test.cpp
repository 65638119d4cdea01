/*
 * Checks base64::encode and base64::decode_unpadded over the standard and URL-safe alphabets, with
 * and without padding. Strict decoding must refuse padding, white space, foreign characters,
 * lengths that no encoder produces and leftover bits.
 */
#include <gtest/gtest.h>

#include "support/base64.h"

namespace ruvo {
namespace {

using base64::Alphabet;

TEST(Base64, EncodesTheRfcVectorsWithAndWithoutPadding) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64::encode(plain, Alphabet::Standard, true), encoded);
        std::string unpadded = encoded;
        // The unpadded form is the padded one with the '=' stripped. For example, "Zg==" becomes
        // "Zg".
        std::erase(unpadded, '=');
        EXPECT_EQ(base64::encode(plain, Alphabet::UrlSafe, false), unpadded);
        // Round trip: decoding the unpadded URL-safe text must give back the plain input.
        EXPECT_EQ(base64::decode_unpadded(unpadded, Alphabet::UrlSafe), plain);
    }
}

TEST(Base64, TheTwoAlphabetsDifferOnlyInTheLastTwoCharacters) {
    // As the expectations show, every output character here is one of the last two characters of
    // its alphabet.
    const std::string bytes("\xfb\xff\xbf", 3);
    EXPECT_EQ(base64::encode(bytes, Alphabet::Standard, true), "+/+/");
    EXPECT_EQ(base64::encode(bytes, Alphabet::UrlSafe, false), "-_-_");
    EXPECT_EQ(base64::decode_unpadded("-_-_", Alphabet::UrlSafe), bytes);
    EXPECT_EQ(base64::decode_unpadded("+/+/", Alphabet::Standard), bytes);
    // Each alphabet refuses the other's last two characters.
    EXPECT_EQ(base64::decode_unpadded("+/+/", Alphabet::UrlSafe), std::nullopt);
    EXPECT_EQ(base64::decode_unpadded("-_-_", Alphabet::Standard), std::nullopt);
}

TEST(Base64, StrictDecodingRefusesWhatNoEncoderWrites) {
    // "Zm9vY" has 5 characters, and 5 mod 4 is 1. A lone trailing character carries only 6 bits,
    // which is less than a byte.
    for (const std::string bad : {"Zm9vY", "Zg==", "Zm8=", "Zh", "Zm9", "Zm 9v", "Zm9v\n", "%m9v"})
        EXPECT_EQ(base64::decode_unpadded(bad, Alphabet::UrlSafe), std::nullopt) << bad;
    // "Zm8" holds exactly "fo"; "Zm9" has bits left over in its last character.
    EXPECT_EQ(base64::decode_unpadded("Zm8", Alphabet::UrlSafe), "fo");
}

}  // namespace
}  // namespace ruvo
