/*
 * Turns a Store into the indented JSON text of state.json and writes it to disk. store_to_text
 * emits the fields in a fixed order: two spaces before top-level keys, four before each history
 * object and six before its fields. Every field of Store except path is written. save_store
 * creates the parent directory and then replaces the file with that text.
 */
#include <optional>

#include "support/file_write.h"
#include "support/json_writer.h"
#include "state/store_file.h"

namespace ruvo {
namespace {

void append_field(std::string& out, std::string_view indent, std::string_view key) {
    out += indent;
    append_json_string(out, key);
    out += ": ";
}

// An absent shortcut is written as JSON null, which is how the file tells "use the default" apart
// from a stored string.
void append_optional(std::string& out, const std::optional<std::string>& value) {
    if (value)
        append_json_string(out, *value);
    else
        out += "null";
}

void append_entry(std::string& out, const Entry& e) {
    constexpr std::string_view in = "      ";
    out += "    {\n";
    append_field(out, in, "id");
    // Numbers are written in full decimal with std::to_string, so 64-bit ids and millisecond times
    // keep every digit.
    out += std::to_string(e.id) + ",\n";
    append_field(out, in, "remote_id");
    append_json_string(out, e.remote_id);
    out += ",\n";
    append_field(out, in, "url");
    append_json_string(out, e.url);
    out += ",\n";
    append_field(out, in, "image_url");
    append_json_string(out, e.image_url);
    out += ",\n";
    append_field(out, in, "width");
    out += std::to_string(e.width) + ",\n";
    append_field(out, in, "height");
    out += std::to_string(e.height) + ",\n";
    append_field(out, in, "taken_at");
    out += std::to_string(e.taken_at) + ",\n";
    append_field(out, in, "video");
    out += e.video ? "true" : "false";
    out += "\n    }";
}

}  // namespace

std::string store_to_text(const Store& s) {
    constexpr std::string_view in = "  ";
    std::string out = "{\n";
    append_field(out, in, "open_after");
    out += s.open_after ? "true" : "false";
    out += ",\n";
    append_field(out, in, "area_shortcut");
    append_optional(out, s.area_shortcut);
    out += ",\n";
    append_field(out, in, "full_shortcut");
    append_optional(out, s.full_shortcut);
    out += ",\n";
    append_field(out, in, "video_shortcut");
    append_optional(out, s.video_shortcut);
    out += ",\n";
    append_field(out, in, "annotate_shortcut");
    append_optional(out, s.annotate_shortcut);
    out += ",\n";
    append_field(out, in, "history");
    // An empty history stays on one line as "[]" instead of an empty bracketed block.
    if (s.history.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < s.history.size(); ++i) {
            append_entry(out, s.history[i]);
            // A comma goes between entries only, since JSON allows none after the last.
            out += i + 1 < s.history.size() ? ",\n" : "\n";
        }
        out += "  ]";
    }
    out += ",\n";
    append_field(out, in, "next_id");
    out += std::to_string(s.next_id);
    out += "\n}";
    return out;
}

Status save_store(const Store& store) {
    // A Store without a path, such as a default-constructed one, is never written and reports
    // success.
    if (!store.path) return {};
    const std::filesystem::path& path = *store.path;
    // If the directory cannot be made, that error is returned and the file is left untouched.
    if (auto made = create_private_dir(path.parent_path()); !made) return made;
    return replace_file(path, store_to_text(store));
}

}  // namespace ruvo
