/*
 * Tests load_store, which reads the state file into a Store and falls back to the defaults,
 * keeping only the path, when the file is missing, unreadable or damaged. The file may be a JSON
 * object with named keys, where unknown keys are skipped but must still parse. It may also be an
 * array in field order: open_after, the area, full, video and annotate shortcuts, history, then
 * next_id. Entries take the same two forms, an entry array holding seven or eight values with
 * video last. Only the 50 newest entries are kept, and text from store_to_text reads back to the
 * same text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixture.h"
#include "state/store_file.h"

namespace ruvo {
namespace {

using test::golden;
using test::TempDir;
using test::write_file;

// Starts from the defaults so that each case lists only the fields it changes.
Store with(std::function<void(Store&)> change) {
    Store s;
    change(s);
    return s;
}

// Has no video key, which the reader takes as a screenshot; entry3 matches it.
const char* const ENTRY = R"({"id": 3, "remote_id": "r", "url": "u", "image_url": "i", "width": 10, "height": 20, "taken_at": 30})";

Entry entry3(bool video = false) { return Entry{3, "r", "u", "i", 10, 20, 30, video}; }

struct ReadCase {
    const char* what;
    std::string text;
    std::optional<Store> expected;  // none: the defaults
};

TEST(LoadStore, ReadingTable) {
    const std::string entry = ENTRY;
    // One damaged value anywhere, even deep inside one entry, makes the whole file give the
    // defaults rather than its readable part.
    const ReadCase cases[] = {
        {"empty file", "", std::nullopt},
        {"only white space", " \n\t", std::nullopt},
        {"empty object", "{}", Store{}},
        {"cut off", R"({"open_after": false, "history": [)", std::nullopt},
        {"cut off inside an entry", "{\"history\": [" + entry.substr(0, 30), std::nullopt},
        {"unknown key skipped",
         R"({"open_after": false, "future": {"a": [1, 2.5, {"b": null}], "c": "\u00e9"}, "next_id": 4})",
         with([](Store& s) {
             s.open_after = false;
             s.next_id = 4;
         })},
        {"unknown key with a broken value", R"({"open_after": false, "future": [1,]})", std::nullopt},
        {"duplicate key", R"({"open_after": false, "open_after": false})", std::nullopt},
        {"duplicate key inside an entry",
         R"({"history": [{"id": 3, "id": 3, "remote_id": "r", "url": "u", "image_url": "i", "width": 10, "height": 20, "taken_at": 30}]})",
         std::nullopt},
        {"array with one value", "[false]", with([](Store& s) { s.open_after = false; })},
        {"empty array", "[]", Store{}},
        {"full array, entries as arrays of seven and eight",
         R"([false, "Control+KeyS", null, null, "F5", [[3, "r", "u", "i", 10, 20, 30], [2, "q", "v", "j", 1, 2, 3, true]], 9])",
         with([](Store& s) {
             // The array may stop early, as the one-value case shows. Here the two null shortcut
             // slots stay unset, though a null is refused for open_after, history and video.
             s.open_after = false;
             s.area_shortcut = "Control+KeyS";
             s.annotate_shortcut = "F5";
             s.history = {entry3(), Entry{2, "q", "v", "j", 1, 2, 3, true}};
             s.next_id = 9;
         })},
        {"array of eight", R"([true, null, null, null, null, [], 0, 1])", std::nullopt},
        {"entry array of nine", R"({"history": [[3, "r", "u", "i", 10, 20, 30, false, 1]]})", std::nullopt},
        {"entry array of six", R"({"history": [[3, "r", "u", "i", 10, 20]]})", std::nullopt},
        {"entry without video is a screenshot", "{\"history\": [" + entry + "]}",
         with([](Store& s) { s.history = {entry3()}; })},
        {"one entry without url",
         R"({"open_after": false, "history": [)" + entry +
             R"(, {"id": 4, "remote_id": "r", "image_url": "i", "width": 1, "height": 1, "taken_at": 1}]})",
         std::nullopt},
        {"a second value after the first", "{} {}", std::nullopt},
        {"trailing text", "{}x", std::nullopt},
        {"trailing white space", "{}\r\n\t ", Store{}},
        {"next_id at the top of 64 bits", R"({"next_id": 18446744073709551615})",
         with([](Store& s) { s.next_id = 18446744073709551615ull; })},
        {"next_id beyond 64 bits", R"({"next_id": 18446744073709551616})", std::nullopt},
        {"next_id negative", R"({"next_id": -1})", std::nullopt},
        {"next_id with a fraction", R"({"next_id": 1.0})", std::nullopt},
        {"next_id with an exponent", R"({"next_id": 1e3})", std::nullopt},
        {"width at the top of 32 bits", R"({"history": [[3, "r", "u", "i", 4294967295, 20, 30]]})",
         with([](Store& s) {
             s.history = {entry3()};
             // Width is 32 bits, so 4294967295 is read and 4294967296 refused. next_id and
             // taken_at are 64 bits and must be plain integers, with no sign, fraction or
             // exponent.
             s.history[0].width = 4294967295u;
         })},
        {"width beyond 32 bits", R"({"history": [[3, "r", "u", "i", 4294967296, 20, 30]]})", std::nullopt},
        {"taken_at beyond 64 bits", R"({"history": [[3, "r", "u", "i", 1, 2, 18446744073709551616]]})",
         std::nullopt},
        {"open_after null", R"({"open_after": null})", std::nullopt},
        {"shortcut as a number", R"({"area_shortcut": 5})", std::nullopt},
        {"history null", R"({"history": null})", std::nullopt},
        {"video null", R"({"history": [[3, "r", "u", "i", 10, 20, 30, null]]})", std::nullopt},
        {"root string", R"("state")", std::nullopt},
        {"root number", "5", std::nullopt},
        {"root null", "null", std::nullopt},
        {"root true", "true", std::nullopt},
        {"unusable shortcut held as read", R"({"video_shortcut": "Alt++KeyV", "full_shortcut": "Alt+Shift+KeyF"})",
         with([](Store& s) {
             // A shortcut string is kept as read, even one that effective_shortcut would replace
             // with the default.
             s.video_shortcut = "Alt++KeyV";
             s.full_shortcut = "Alt+Shift+KeyF";
         })},
        {"invalid UTF-8 in a string", "{\"area_shortcut\": \"\xff\"}", std::nullopt},
        {"invalid UTF-8 in a skipped value", "{\"later\": \"\xc3\x28\", \"open_after\": false}", std::nullopt},
        {"a surrogate encoded in UTF-8", "{\"area_shortcut\": \"\xed\xa0\x80\"}", std::nullopt},
    };
    TempDir dir;
    auto path = dir.path() / "state.json";
    // Every case overwrites the same file. The expected store takes the path, which load_store
    // keeps even when it falls back.
    for (const auto& c : cases) {
        write_file(path, c.text);
        Store expected = c.expected.value_or(Store{});
        expected.path = path;
        EXPECT_EQ(load_store(path), expected) << c.what;
    }
}

TEST(LoadStore, ADamagedFileLosesEverythingAndStaysOnDisk) {
    TempDir dir;
    auto path = dir.path() / "state.json";
    const std::string text = R"({"open_after": false, "area_shortcut": "Control+KeyS", "next_id": 12, "history": [)" +
                             std::string(ENTRY) + R"(, [4, "r", "u"]]})";
    write_file(path, text);
    // The last entry lacks fields, so the settings read before it are lost as well.
    Store loaded = load_store(path);
    EXPECT_EQ(loaded.next_id, 0u);
    EXPECT_TRUE(loaded.open_after);
    EXPECT_EQ(loaded.area_shortcut, std::nullopt);
    EXPECT_TRUE(loaded.history.empty());
    // The damaged file is left byte for byte as it was, not rewritten with the defaults.
    EXPECT_EQ(test::read_file(path), text);
}

TEST(LoadStore, MissingOrUnreadableGivesDefaultsWithThePath) {
    TempDir dir;
    const auto loop = dir.path() / "loop";
    std::filesystem::create_symlink(loop, loop);  // opening it fails, even for root
    const auto locked = dir.path() / "locked.json";
    write_file(locked, R"({"open_after": false})");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A missing parent folder, a directory and a link to itself each fail to open in a different
    // way, yet each gives the defaults.
    std::vector<std::filesystem::path> paths = {dir.path() / "missing" / "state.json", dir.path(), loop};
    if (::geteuid() != 0) paths.push_back(locked);  // root reads it anyway
    for (const auto& path : paths) {
        Store expected;
        expected.path = path;
        EXPECT_EQ(load_store(path), expected) << path;
    }
}

// However long the list in the user's file, the file loads: the newest 50
// entries and every setting survive. Written as the program writes it, and in
// the densest form the reader takes (entries as arrays, no white space), which
// holds the most values for its size.
TEST(LoadStore, ALongerHistoryKeepsItsFiftyNewestEntriesAndEverySetting) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    for (std::uint64_t count : {60u, 1000u, 10000u}) {
        Store written;
        written.open_after = false;
        written.area_shortcut = "Control+KeyS";
        written.full_shortcut = "Alt+F5";
        written.video_shortcut = "Shift+Super+KeyV";
        written.annotate_shortcut = "Control+Alt+KeyA";
        // next_id is set 7 past count, so it differs from the front id and a mix-up between them
        // would show.
        written.next_id = count + 7;
        // Ids count down so that the list is newest first.
        for (std::uint64_t id = count; id >= 1; --id)  // newest first
            written.history.push_back(Entry{id, "r" + std::to_string(id), "https://example.test/c/" + std::to_string(id),
                                            "https://example.test/i/" + std::to_string(id), 1280, 800, 1000 + id,
                                            id % 2 == 0});
        Store expected = written;
        expected.history.resize(50);  // ids count down to count - 49
        expected.path = path;

        // The densest form is built by hand: the five settings, then the entries, then next_id.
        std::string compact = "[false,\"Control+KeyS\",\"Alt+F5\",\"Shift+Super+KeyV\",\"Control+Alt+KeyA\",[";
        for (const Entry& e : written.history) {
            // The first entry written has the id count, so each later entry gets a comma before
            // it.
            if (e.id != count) compact += ",";
            // Even ids are videos and gain a trailing true, so the list mixes entries of seven and
            // eight values.
            compact += "[" + std::to_string(e.id) + ",\"" + e.remote_id + "\",\"" + e.url + "\",\"" + e.image_url +
                       "\",1280,800," + std::to_string(e.taken_at) + (e.video ? ",true]" : "]");
        }
        compact += "]," + std::to_string(count + 7) + "]";

        for (const auto& [form, text] : {std::pair{"as written", store_to_text(written)}, std::pair{"compact", compact}}) {
            write_file(path, text);
            Store loaded = load_store(path);
            EXPECT_EQ(loaded, expected) << count << " entries " << form;
            ASSERT_EQ(loaded.history.size(), 50u) << count << " entries " << form;
            // With 60 entries, the 50 kept run from 60 down to 11.
            EXPECT_EQ(loaded.history.back().id, count - 49) << count << " entries " << form;
        }
    }
}

TEST(LoadStore, ReadsWhatSaveWrites) {
    TempDir dir;
    // Each golden file must come back byte for byte through load_store and then store_to_text.
    for (const char* name : {"state_empty.json", "state_one_entry.json", "state_fifty.json"}) {
        auto path = dir.path() / name;
        write_file(path, golden(name));
        Store loaded = load_store(path);
        EXPECT_EQ(loaded.path, path);
        EXPECT_EQ(store_to_text(loaded), golden(name)) << name;
    }
    Store one = load_store(dir.path() / "state_one_entry.json");
    ASSERT_EQ(one.history.size(), 1u);
    // The one-entry file exercises escaped quotes, non-ASCII text and the largest 64-bit taken_at.
    EXPECT_EQ(one.full_shortcut, "Alt+\"\u00dc\"+KeyQ");
    EXPECT_EQ(one.history[0].taken_at, 18446744073709551615ull);
}

}  // namespace
}  // namespace ruvo
