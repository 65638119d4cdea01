// The answers of the cloud: the capture API's create answer and the sign-in
// service's token answer. The first input byte picks the reader. Properties:
// a refusal has a message; what reads, written back as a plain object,
// reads back the same.
#include "cloud/started.h"
#include "cloud/tokens.h"
#include "fuzz/property.h"
#include "support/json_writer.h"

namespace {

using namespace ruvo;
using namespace ruvo::cloud;

// Adds a comma only when out holds more than the opening brace, so the first pair after "{" gets
// none; both key and value go through the program's string writer.
void put(std::string& out, std::string_view key, std::string_view value) {
    if (out.size() > 1) out += ',';
    append_json_string(out, key);
    out += ':';
    append_json_string(out, value);
}

// Writes the url first through put, then the fields as a nested object in the map's iteration
// order, and closes both objects at the end.
std::string upload_json(const Upload& upload) {
    std::string out = "{";
    put(out, "url", upload.url);
    out += ",\"fields\":{";
    bool first = true;
    for (const auto& [key, value] : upload.fields) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json_string(out, value);
    }
    return out + "}}";
}

bool same_upload(const Upload& a, const Upload& b) { return a.url == b.url && a.fields == b.fields; }

// A refusal must carry a message; an answer that reads is written back under the keys the reader
// takes and must read back the same, field by field.
void started(std::string_view body) {
    const auto read = read_started(body);
    if (!read) {
        RUVO_FUZZ_EXPECT(!read.error().empty());
        return;
    }
    std::string out = "{";
    put(out, "id", read->id);
    put(out, "url", read->url);
    put(out, "imageUrl", read->image_url);
    out += ",\"upload\":" + upload_json(read->upload);
    // An absent poster upload is written as null, so the reader must take null as no upload.
    out += ",\"posterUpload\":" + (read->poster_upload ? upload_json(*read->poster_upload) : std::string("null"));
    out += "}";
    const auto again = read_started(out);
    RUVO_FUZZ_EXPECT(again.ok());
    RUVO_FUZZ_EXPECT(again->id == read->id && again->url == read->url && again->image_url == read->image_url);
    RUVO_FUZZ_EXPECT(same_upload(again->upload, read->upload));
    RUVO_FUZZ_EXPECT(again->poster_upload.has_value() == read->poster_upload.has_value());
    if (read->poster_upload) RUVO_FUZZ_EXPECT(same_upload(*again->poster_upload, *read->poster_upload));
}

void tokens(std::string_view body) {
    const auto read = read_tokens(body);
    if (!read) {
        RUVO_FUZZ_EXPECT(!read.error().empty());
        return;
    }
    std::string out = "{";
    put(out, "access_token", read->access_token);
    put(out, "id_token", read->id_token);
    // An absent refresh token is left out rather than written as null, and the reread must again
    // have none.
    if (read->refresh_token) put(out, "refresh_token", *read->refresh_token);
    out += ",\"expires_in\":" + std::to_string(read->expires_in) + "}";
    const auto again = read_tokens(out);
    RUVO_FUZZ_EXPECT(again.ok());
    RUVO_FUZZ_EXPECT(again->access_token == read->access_token && again->id_token == read->id_token &&
                     again->refresh_token == read->refresh_token && again->expires_in == read->expires_in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte only picks the reader (odd: tokens, even: the create answer), so an empty
    // input has nothing to test.
    if (size == 0) return 0;
    const std::string_view rest = fuzz::text_of(data + 1, size - 1);
    if (data[0] & 1) tokens(rest);
    else started(rest);
    return 0;
}
