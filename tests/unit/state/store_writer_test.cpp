/*
 * Checks both halves of saving. store_to_text must give exactly the text of the golden files and
 * leaves the path out. save_store writes that text to the store's path: it creates missing
 * folders, replaces any older file wholly, sets the file's mode to 0600 and leaves no other file
 * beside it. Without a path, save_store succeeds and does nothing; on failure it returns the
 * system's error text alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "state/store_file.h"

namespace ruvo {
namespace {

using test::golden;
using test::read_file;
using test::TempDir;
using test::write_file;

// Builds an Entry from its fields in order, moving the strings in.
Entry entry(std::uint64_t id, std::string remote_id, std::string url, std::string image_url, std::uint32_t w,
            std::uint32_t h, std::uint64_t taken_at, bool video) {
    return Entry{id, std::move(remote_id), std::move(url), std::move(image_url), w, h, taken_at, video};
}

// Fills the text fields with quotes, backslashes, non-ASCII and control characters, and sets width
// and taken_at to their largest values. The golden layout thus pins down both escaping and number
// range.
Store one_entry_store() {
    Store s;
    s.open_after = false;
    s.area_shortcut = "Control+KeyS";
    s.full_shortcut = "Alt+\"\u00dc\"+KeyQ";
    s.video_shortcut = std::string("\x01\t/\x7f\\");
    s.history.push_back(entry(7, "cap_\u00e9\u6f22", "https://ruvo.example/c/\u00e4?q=\"x\"",
                              "https://ruvo.example/i\\7.png\r\n\b\f\x1f", 4294967295u, 800,
                              18446744073709551615ull, true));
    s.next_id = 7;
    return s;
}

// Ids run from 4294967346 down to 4294967297, past 32 bits, newest first. Every third entry,
// starting at i equal to 0, is a video, and next_id equals the front id.
Store fifty_entry_store() {
    Store s;
    s.full_shortcut = "Alt+Shift+KeyS";
    s.annotate_shortcut = "F5";
    for (std::uint64_t i = 0; i < 50; ++i)
        s.history.push_back(entry(4294967296ull + 50 - i, "r" + std::to_string(i),
                                  "https://ruvo.example/c/" + std::to_string(i),
                                  "https://ruvo.example/i/" + std::to_string(i) + ".png",
                                  static_cast<std::uint32_t>(100 + i), static_cast<std::uint32_t>(200 + i),
                                  1700000000000ull + i * 1000, i % 3 == 0));
    s.next_id = 4294967296ull + 50;
    return s;
}

TEST(StoreText, MatchesTheGoldenLayouts) {
    EXPECT_EQ(store_to_text(Store{}), golden("state_empty.json"));
    EXPECT_EQ(store_to_text(one_entry_store()), golden("state_one_entry.json"));
    EXPECT_EQ(store_to_text(fifty_entry_store()), golden("state_fifty.json"));
}

TEST(StoreText, PathIsNeverWritten) {
    Store s;
    s.path = "/somewhere/state.json";
    EXPECT_EQ(store_to_text(s), golden("state_empty.json"));
}

TEST(SaveStore, CreatesTheDirectoryChainAndWritesTheText) {
    TempDir dir;
    Store s = one_entry_store();
    s.path = dir.path() / "a" / "b" / "state.json";
    ASSERT_TRUE(save_store(s).ok());
    EXPECT_EQ(read_file(*s.path), golden("state_one_entry.json"));
    // Only state.json is left in the folder: the temporary file was renamed.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "a" / "b"))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"state.json"});
}

TEST(SaveStore, ReplacesALongerFileWholly) {
    TempDir dir;
    Store big = fifty_entry_store();
    big.path = dir.path() / "state.json";
    ASSERT_TRUE(save_store(big).ok());
    Store empty;
    empty.path = big.path;
    // The second text is far shorter, so any leftover tail of the first would break the exact
    // match.
    ASSERT_TRUE(save_store(empty).ok());
    EXPECT_EQ(read_file(*empty.path), golden("state_empty.json"));
}

// Every share link is in it: an older copy readable by others becomes private.
TEST(SaveStore, AnExistingFileBecomesTheUsersAlone) {
    TempDir dir;
    Store s;
    s.path = dir.path() / "state.json";
    write_file(*s.path, "old");
    // The file is readable by others before the save; after it, only the owner's read and write
    // bits may remain.
    ASSERT_EQ(::chmod(s.path->c_str(), 0644), 0);
    ASSERT_TRUE(save_store(s).ok());
    struct stat st {};
    ASSERT_EQ(::stat(s.path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SaveStore, WithoutAPathDoesNothing) {
    Store s;
    // With no path there is nowhere to write, and that counts as success.
    EXPECT_TRUE(save_store(s).ok());
}

TEST(SaveStore, FailuresGiveTheSystemsTextAlone) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::filesystem::path()> prepare;  // returns the path of state.json
        std::string text;
    };
    // Each case blocks a different step: making the data folder where a file stands, passing
    // through a file above it, and replacing a directory with the state file.
    const Case cases[] = {
        {"data directory is a file",
         [&] {
             write_file(dir.path() / "data-file", "x");
             return dir.path() / "data-file" / "state.json";
         },
         "File exists"},
        {"a folder above the data directory is a file",
         [&] {
             write_file(dir.path() / "plain", "x");
             return dir.path() / "plain" / "data" / "state.json";
         },
         "Not a directory"},
        {"state.json is a directory",
         [&] {
             std::filesystem::create_directories(dir.path() / "dirdata" / "state.json");
             return dir.path() / "dirdata" / "state.json";
         },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        Store s;
        s.path = c.prepare();
        Status saved = save_store(s);
        ASSERT_FALSE(saved.ok()) << c.what;
        EXPECT_EQ(saved.error(), c.text) << c.what;
    }
    // The failed save left nothing behind beside the directory it could not replace.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "dirdata" / "state.json"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "dirdata"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace ruvo
