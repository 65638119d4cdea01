// Strict base64 in both alphabets, padded and unpadded. Properties: strict
// decoding accepts only the canonical text of the bytes it gives (so encoding
// them again gives the input back), and every encoding decodes to its bytes.
#include "fuzz/property.h"
#include "support/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const std::string_view text = fuzz::text_of(data, size);
    for (auto alphabet : {base64::Alphabet::Standard, base64::Alphabet::UrlSafe}) {
        if (const auto bytes = base64::decode_padded(text, alphabet))
            RUVO_FUZZ_EXPECT(base64::encode(*bytes, alphabet, true) == text);
        if (const auto bytes = base64::decode_unpadded(text, alphabet))
            RUVO_FUZZ_EXPECT(base64::encode(*bytes, alphabet, false) == text);

        RUVO_FUZZ_EXPECT(base64::decode_padded(base64::encode(text, alphabet, true), alphabet) == std::string(text));
        RUVO_FUZZ_EXPECT(base64::decode_unpadded(base64::encode(text, alphabet, false), alphabet) ==
                         std::string(text));
    }
    return 0;
}
