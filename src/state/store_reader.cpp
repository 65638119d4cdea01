#include "state/store_file.h"
#include "support/file_read.h"
#include "support/json_reader.h"
#include "support/utf8_text.h"

namespace ruvo {
namespace {

constexpr JsonFieldSpec STORE_FIELDS[] = {
    {"open_after", JsonPresence::Defaulted},        {"area_shortcut", JsonPresence::Defaulted},
    {"full_shortcut", JsonPresence::Defaulted},     {"video_shortcut", JsonPresence::Defaulted},
    {"annotate_shortcut", JsonPresence::Defaulted}, {"history", JsonPresence::Defaulted},
    {"next_id", JsonPresence::Defaulted},
};

constexpr JsonFieldSpec ENTRY_FIELDS[] = {
    {"id"},    {"remote_id"}, {"url"},      {"image_url"},
    {"width"}, {"height"},    {"taken_at"}, {"video", JsonPresence::Defaulted},
};

JsonResult<Entry> read_entry(const JsonValue& value) {
    Entry e;
    JsonStatus st = read_json_struct(value, "Entry", ENTRY_FIELDS, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         switch (field) {
                                             case 0: return assign(e.id, json_u64(v));
                                             case 1: return assign(e.remote_id, json_string(v));
                                             case 2: return assign(e.url, json_string(v));
                                             case 3: return assign(e.image_url, json_string(v));
                                             case 4: return assign(e.width, json_u32(v));
                                             case 5: return assign(e.height, json_u32(v));
                                             case 6: return assign(e.taken_at, json_u64(v));
                                             default: return assign(e.video, json_bool(v));
                                         }
                                     });
    if (!st) return st.error();
    return e;
}

JsonResult<std::vector<Entry>> read_history(const JsonValue& value) {
    std::vector<Entry> history;
    JsonStatus st = read_json_seq(value, JsonMode::Text, [&](const JsonValue& item) -> JsonStatus {
        auto entry = read_entry(item);
        if (!entry) return entry.error();
        history.push_back(std::move(entry).value());
        return {};
    });
    if (!st) return st.error();
    return history;
}

// The Store a text holds, or the first problem in it.
JsonResult<Store> parse_store(std::string_view text) {
    // The user's own file: a long history is cut to its newest entries below,
    // never refused for the number of values it holds.
    JsonDocument doc = JsonDocument::read(text, JsonValueLimit::None);
    Store s;
    JsonStatus st = read_json_struct(doc.root(), "Store", STORE_FIELDS, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         switch (field) {
                                             case 0: return assign(s.open_after, json_bool(v));
                                             case 1: return assign(s.area_shortcut, json_optional_string(v));
                                             case 2: return assign(s.full_shortcut, json_optional_string(v));
                                             case 3: return assign(s.video_shortcut, json_optional_string(v));
                                             case 4: return assign(s.annotate_shortcut, json_optional_string(v));
                                             case 5: return assign(s.history, read_history(v));
                                             default: return assign(s.next_id, json_u64(v));
                                         }
                                     });
    if (st) st = doc.finish();
    if (!st) return st.error();
    return s;
}

}  // namespace

Store load_store(const std::filesystem::path& path) {
    Store fallback;
    fallback.path = path;

    auto read = read_file_text(path);
    if (!read) return fallback;
    std::string text = std::move(read).value();
    if (!utf8::is_valid(text)) return fallback;

    // A damaged file is not reported: the program starts from the defaults and
    // the next save replaces it.
    auto parsed = parse_store(text);
    if (!parsed) return fallback;
    Store store = std::move(parsed).value();
    // The list never holds more than its limit; a longer file (edited by
    // hand, or written by another version) keeps its newest entries, which
    // come first.
    if (store.history.size() > HISTORY_LIMIT) store.history.resize(HISTORY_LIMIT);
    store.path = path;
    return store;
}

}  // namespace ruvo
