// Reading the create answer. Its members "upload" and "posterUpload" are
// read as they come; every other member is kept aside as a generic value
// and "id", "url" and "imageUrl" are taken from those at the end of the
// object, so their problems are reported there.
#include "cloud/started.h"

#include <array>
#include <vector>

#include "support/json_reader.h"

namespace ruvo::cloud {

namespace {

JsonResult<Upload> read_upload(const JsonValue& value) {
    static constexpr JsonFieldSpec kFields[] = {{"url"}, {"fields"}};
    Upload upload;
    JsonStatus st = read_json_struct(value, "Upload", kFields, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         if (field == 0) return assign(upload.url, json_string(v));
                                         return read_json_map(v, JsonMode::Text, [&](const std::string& key, const JsonValue& item) {
                                             // A key given twice keeps its last value.
                                             return assign(upload.fields[key], json_string(item));
                                         });
                                     });
    if (!st) return st.error();
    return upload;
}

JsonStatus read_started_value(const JsonValue& root, Started& out) {
    if (const JsonError* p = root.problem()) return *p;
    if (root.kind() != JsonKind::Object) return json_invalid_type(root, "struct Started");

    bool have_upload = false;
    bool have_poster = false;
    std::vector<const JsonMember*> aside;
    for (const JsonMember& m : root.members()) {
        if (m.key_problem) return *m.key_problem;
        if (m.key == "upload") {
            if (have_upload) return json_duplicate_field("upload", m.key_position);
            have_upload = true;
            if (JsonStatus st = assign(out.upload, read_upload(m.value)); !st) return st;
        } else if (m.key == "posterUpload") {
            if (have_poster) return json_duplicate_field("posterUpload", m.key_position);
            have_poster = true;
            if (const JsonError* p = m.value.problem()) return *p;
            if (m.value.is_null()) continue;
            auto poster = read_upload(m.value);
            if (!poster) return poster.error();
            out.poster_upload = std::move(poster).value();
        } else {
            if (JsonStatus st = m.value.check(); !st) return st;  // kept whole: every problem counts
            aside.push_back(&m);
        }
    }
    if (const JsonError* e = root.end_problem()) return *e;
    if (root.cut()) return root.skip().error();

    const JsonPos end = root.end_position();
    if (!have_upload) return json_missing_field("upload", end);

    // The members kept aside are read only now, at the end of the object.
    static constexpr std::array<std::string_view, 3> kNames = {"id", "url", "imageUrl"};
    std::array<std::string*, 3> targets = {&out.id, &out.url, &out.image_url};
    std::array<bool, 3> seen{};
    for (const JsonMember* m : aside) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (m->key != kNames[i]) continue;
            if (seen[i]) return json_duplicate_field(kNames[i], end);
            seen[i] = true;
            if (m->value.kind() != JsonKind::String) {
                JsonError e = json_invalid_type(m->value, "a string");
                e.position = end;
                return e;
            }
            *targets[i] = m->value.as_string();
        }
    }
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (!seen[i]) return json_missing_field(kNames[i], end);
    return {};
}

}  // namespace

Result<Started> read_started(std::string_view json) {
    JsonDocument doc = JsonDocument::read(json);
    Started out;
    JsonStatus st = read_started_value(doc.root(), out);
    if (st) st = doc.finish();
    if (!st) return fail(st.error().with_position());
    return out;
}

}  // namespace ruvo::cloud
