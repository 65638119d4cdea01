/*
 * Reads the token endpoint's JSON answer strictly into Tokens, and separately pulls a refresh
 * token out of an answer that failed that strict read. read_tokens picks one of two field tables,
 * depending on whether an id token is required, and fills Tokens through read_json_struct's
 * per-field callback. refresh_token_in looks only at a top-level string "refresh_token".
 */
#include "cloud/tokens.h"

#include "support/json_reader.h"

namespace ruvo::cloud {

Result<Tokens> read_tokens(std::string_view json, IdToken id_token) {
    static constexpr JsonFieldSpec kFields[] = {
        {"access_token"}, {"id_token"}, {"refresh_token", JsonPresence::Optional}, {"expires_in"}};
    static constexpr JsonFieldSpec kFieldsWithoutIdToken[] = {{"access_token"},
                                                              {"id_token", JsonPresence::Optional},
                                                              {"refresh_token", JsonPresence::Optional},
                                                              {"expires_in"}};
    // Both tables list the fields in the same order, so the callback's index, 0 to 3, names the
    // same field whichever table is chosen.
    const std::span<const JsonFieldSpec> fields =
        id_token == IdToken::Required ? std::span<const JsonFieldSpec>(kFields) : kFieldsWithoutIdToken;
    JsonDocument doc = JsonDocument::read(json);
    Tokens t;
    JsonStatus st = read_json_struct(doc.root(), "Tokens", fields, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         switch (field) {
                                             case 0: return assign(t.access_token, json_string(v));
                                             case 1:
                                                 // In this mode a value that json_optional_string
                                                 // reads as absent leaves id_token empty instead of
                                                 // failing.
                                                 if (id_token == IdToken::Optional) {
                                                     std::optional<std::string> given;
                                                     JsonStatus read = assign(given, json_optional_string(v));
                                                     t.id_token = given.value_or(std::string());
                                                     return read;
                                                 }
                                                 return assign(t.id_token, json_string(v));
                                             case 2: return assign(t.refresh_token, json_optional_string(v));
                                             default: return assign(t.expires_in, json_u64(v));
                                         }
                                     });
    // The rest of the document is checked only once the object itself was read without error.
    if (st) st = doc.finish();
    if (!st) return fail(st.error().with_position());
    return t;
}

std::optional<std::string> refresh_token_in(std::string_view json) {
    auto doc = parse_json(json);
    // A parse failure, a root that is not an object, a missing key or a value that is not a string
    // gives nullopt.
    if (!doc || doc->root().kind() != JsonKind::Object) return std::nullopt;
    const JsonValue* token = doc->root().find("refresh_token");
    if (!token || token->kind() != JsonKind::String) return std::nullopt;
    return token->as_string();
}

}  // namespace ruvo::cloud
