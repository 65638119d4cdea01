#include "cloud/tokens.h"

#include "support/json_reader.h"

namespace ruvo::cloud {

Result<Tokens> read_tokens(std::string_view json) {
    static constexpr JsonFieldSpec kFields[] = {
        {"access_token"}, {"id_token"}, {"refresh_token", JsonPresence::Optional}, {"expires_in"}};
    JsonDocument doc = JsonDocument::read(json);
    Tokens t;
    JsonStatus st = read_json_struct(doc.root(), "Tokens", kFields, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         switch (field) {
                                             case 0: return assign(t.access_token, json_string(v));
                                             case 1: return assign(t.id_token, json_string(v));
                                             case 2: return assign(t.refresh_token, json_optional_string(v));
                                             default: return assign(t.expires_in, json_u64(v));
                                         }
                                     });
    if (st) st = doc.finish();
    if (!st) return fail(st.error().with_position());
    return t;
}

}  // namespace ruvo::cloud
