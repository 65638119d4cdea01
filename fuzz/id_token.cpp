// The e-mail address read from an id token's payload. The first input byte
// picks the form: the rest as a whole token, or the rest as the payload's JSON
// text inside a well-formed token. Properties: the result is the fallback or
// a valid UTF-8 string, and for a well-formed token it is exactly the "email"
// string of the payload when the payload is one JSON object that has one.
#include "account/session_tokens.h"
#include "fuzz/property.h"
#include "support/base64.h"
#include "support/json_reader.h"
#include "support/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    if (size == 0) return 0;
    static const std::string fallback = "fallback@example.com";
    const std::string_view rest = fuzz::text_of(data + 1, size - 1);

    if (data[0] & 1) {
        const std::string email = email_from_id_token(rest, fallback);
        RUVO_FUZZ_EXPECT(utf8::is_valid(email));
        return 0;
    }

    const std::string token =
        "eyJhbGciOiJSUzI1NiJ9." + base64::encode(rest, base64::Alphabet::UrlSafe, data[0] & 2) + ".c2lnbmF0dXJl";
    std::string expected = fallback;
    if (auto doc = parse_json(rest); doc && doc->root().kind() == JsonKind::Object)
        if (const JsonValue* email = doc->root().find("email"); email && email->kind() == JsonKind::String)
            expected = email->as_string();
    RUVO_FUZZ_EXPECT(email_from_id_token(token, fallback) == expected);
    return 0;
}
