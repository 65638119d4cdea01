// The strict JSON reader on arbitrary bytes. Properties: the document reader
// and parse_json agree; a text that reads without a problem, written back out
// (strings with the program's own string writer, floats with its float
// writer), reads back to the same tree (floats within rounding); the record
// helpers fail with a text, never with a crash.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/property.h"
#include "support/json_reader.h"
#include "support/json_writer.h"

namespace ruvo {
namespace {

void write_value(std::string& out, const JsonValue& v) {
    switch (v.kind()) {
        case JsonKind::Null: out += "null"; break;
        case JsonKind::Bool: out += v.as_bool() ? "true" : "false"; break;
        case JsonKind::UInt: out += std::to_string(v.as_uint()); break;
        case JsonKind::Int: out += std::to_string(v.as_int()); break;
        case JsonKind::Float: out += format_json_float(v.as_float()); break;
        case JsonKind::String: append_json_string(out, v.as_string()); break;
        case JsonKind::Array: {
            out += '[';
            for (std::size_t i = 0; i < v.items().size(); ++i) {
                if (i) out += ',';
                write_value(out, v.items()[i]);
            }
            out += ']';
            break;
        }
        case JsonKind::Object: {
            out += '{';
            for (std::size_t i = 0; i < v.members().size(); ++i) {
                if (i) out += ',';
                append_json_string(out, v.members()[i].key);
                out += ':';
                write_value(out, v.members()[i].value);
            }
            out += '}';
            break;
        }
        case JsonKind::Broken: RUVO_FUZZ_EXPECT(!"a checked document holds no broken value"); break;
    }
}

bool same_tree(const JsonValue& a, const JsonValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JsonKind::Null: return true;
        case JsonKind::Bool: return a.as_bool() == b.as_bool();
        case JsonKind::UInt: return a.as_uint() == b.as_uint();
        case JsonKind::Int: return a.as_int() == b.as_int();
        case JsonKind::Float:
            // The reader rounds as the streaming reader it follows does, which
            // may be a unit in the last place away from the nearest double; the
            // shortest text of that double can then read back a few units off.
            return std::signbit(a.as_float()) == std::signbit(b.as_float()) &&
                   std::fabs(a.as_float() - b.as_float()) <= std::fabs(a.as_float()) * 1e-15;
        case JsonKind::String: return a.as_string() == b.as_string();
        case JsonKind::Array:
            if (a.items().size() != b.items().size()) return false;
            for (std::size_t i = 0; i < a.items().size(); ++i)
                if (!same_tree(a.items()[i], b.items()[i])) return false;
            return true;
        case JsonKind::Object:
            if (a.members().size() != b.members().size()) return false;
            for (std::size_t i = 0; i < a.members().size(); ++i)
                if (a.members()[i].key != b.members()[i].key ||
                    !same_tree(a.members()[i].value, b.members()[i].value))
                    return false;
            return true;
        case JsonKind::Broken: return false;
    }
    return false;
}

// A record, a map, a sequence and a variant read from the same value, in both
// modes: any outcome but a crash is fine, and a failure carries a message.
void read_as_records(const JsonValue& root) {
    static constexpr JsonFieldSpec fields[] = {
        {"id"}, {"name", JsonPresence::Optional}, {"list", JsonPresence::Defaulted}};
    static constexpr std::string_view words[] = {"area", "full", "video"};
    for (JsonMode mode : {JsonMode::Text, JsonMode::Value}) {
        JsonStatus st = read_json_struct(root, "Record", fields, mode,
                                         [](std::size_t field, const JsonValue& v) -> JsonStatus {
                                             if (field == 0) {
                                                 auto n = json_u64(v);
                                                 if (!n) return n.error();
                                                 return {};
                                             }
                                             if (field == 1) {
                                                 auto s = json_optional_string(v);
                                                 if (!s) return s.error();
                                                 return {};
                                             }
                                             return read_json_seq(v, JsonMode::Text, [](const JsonValue& item) -> JsonStatus {
                                                 auto n = json_f64(item);
                                                 if (!n) return n.error();
                                                 return {};
                                             });
                                         });
        if (!st) RUVO_FUZZ_EXPECT(!st.error().message.empty());
        JsonStatus map = read_json_map(root, mode, [](const std::string&, const JsonValue& v) -> JsonStatus {
            auto s = json_string(v);
            if (!s) return s.error();
            return {};
        });
        if (!map) RUVO_FUZZ_EXPECT(!map.error().message.empty());
        auto variant = json_variant(root, words, mode);
        if (variant) RUVO_FUZZ_EXPECT(*variant < std::size(words));
        else RUVO_FUZZ_EXPECT(!variant.error().message.empty());
    }
}

}  // namespace
}  // namespace ruvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const std::string_view text = fuzz::text_of(data, size);

    JsonDocument doc = JsonDocument::read(text);
    read_as_records(doc.root());
    (void)doc.root().skip();
    const JsonStatus checked = doc.check();
    auto parsed = parse_json(text);
    RUVO_FUZZ_EXPECT(parsed.ok() == checked.ok());
    if (!parsed) {
        RUVO_FUZZ_EXPECT(!parsed.error().message.empty());
        RUVO_FUZZ_EXPECT(parsed.error().message == checked.error().message);
        if (parsed.error().position) RUVO_FUZZ_EXPECT(parsed.error().position->first >= 1);
        return 0;
    }
    RUVO_FUZZ_EXPECT(doc.root().skip().ok());

    std::string written;
    write_value(written, parsed->root());
    auto again = parse_json(written);
    RUVO_FUZZ_EXPECT(again.ok());
    RUVO_FUZZ_EXPECT(same_tree(parsed->root(), again->root()));
    return 0;
}
