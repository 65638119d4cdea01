/*
 * Checks the sign-in proof values. code_challenge must turn a verifier into a 43-character
 * URL-safe digest. random_sign_in_value must give distinct 64-digit lower-case hex strings built
 * from two version-4 UUIDs. authorize_url must form-encode its values into a fixed parameter
 * order.
 */
#include <gtest/gtest.h>

#include <set>

#include "account/pkce.h"

namespace ruvo {
namespace {

TEST(Pkce, ChallengeIsTheUnpaddedUrlSafeSha256OfTheVerifier) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // A 32-byte SHA-256 digest in unpadded base64 is always 43 characters, whatever the verifier.
    EXPECT_EQ(code_challenge(random_sign_in_value()).size(), 43u);
}

TEST(Pkce, VerifierAndStateAreSixtyFourLowerCaseHexDigitsFromTwoUuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string value = random_sign_in_value();
        ASSERT_EQ(value.size(), 64u);
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << value;
        // The version nibble of each UUID.
        EXPECT_EQ(value[12], '4') << value;
        // The second UUID starts at offset 32, so its version nibble sits at 44.
        EXPECT_EQ(value[32 + 12], '4') << value;
        seen.insert(value);
    }
    // Twenty distinct values show no two calls repeated.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(Pkce, AuthorizeUrlCarriesTheSevenParametersInOrder) {
    // The space becomes "+" and slashes and colons are percent-encoded, while "*", "-", "_" and
    // "." pass through unchanged.
    EXPECT_EQ(authorize_url({"https://sign-in.example", "client id/1", "http://localhost:47821/callback", "st*te",
                             "ch-al_lenge.x"}),
              "https://sign-in.example/oauth2/authorize?response_type=code&client_id=client+id%2F1"
              "&redirect_uri=http%3A%2F%2Flocalhost%3A47821%2Fcallback&scope=openid+email&state=st*te"
              "&code_challenge=ch-al_lenge.x&code_challenge_method=S256");
}

}  // namespace
}  // namespace ruvo
