/*
 * Exercises the capture history in the fixture's store and the commands that act on it.
 * insert_history_entry puts each new entry at the front with the next id, keeps at most 50, and
 * neither saves nor sends anything. copy_link and open_link look an entry up by id and hand its
 * url to the fake shell, returning the shell's error text when it fails. set_open_after is the one
 * call here that saves the store and broadcasts a state-changed event, and it does both even when
 * the save fails.
 */
#include "state/history.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "state/store_file.h"

namespace ruvo {
namespace {

using test::read_file;
using test::write_file;

class HistoryTest : public test::AppFixture {
protected:
    void add(std::string url) { insert_history_entry(store(), "remote", std::move(url), "img", 10, 20, 30, false); }
};

TEST_F(HistoryTest, NewestFirstCappedAtFiftyWithGrowingIds) {
    // A fresh store hands out id 1 first, so the new id is next_id plus one, and next_id then
    // holds that id.
    insert_history_entry(store(), "r1", "https://ruvo.example/1", "https://ruvo.example/1.png", 1280, 800,
                         1700000000000ull, true);
    ASSERT_EQ(store().history.size(), 1u);
    EXPECT_EQ(store().history[0], (Entry{1, "r1", "https://ruvo.example/1", "https://ruvo.example/1.png", 1280, 800,
                                         1700000000000ull, true}));
    // Fifty more inserts make 51 in all, but only 50 are kept, so the oldest entry (id 1) falls
    // off the back.
    for (int i = 2; i <= 51; ++i) add("u" + std::to_string(i));
    ASSERT_EQ(store().history.size(), 50u);
    EXPECT_EQ(store().next_id, 51u);
    EXPECT_EQ(store().history.front().id, 51u);
    EXPECT_EQ(store().history.back().id, 2u);
    for (std::size_t i = 1; i < 50; ++i) EXPECT_EQ(store().history[i - 1].id, store().history[i].id + 1);
    EXPECT_EQ(fake.shell.requests(), std::vector<std::string>{});  // nothing saved or sent
    EXPECT_FALSE(std::filesystem::exists(state_path()));
}

// Emptying the list does not reset next_id, so used ids are not handed out again: a and b take 1
// and 2, and c takes 3.
TEST_F(HistoryTest, IdsContinueAfterTheListWasEmptied) {
    add("a");
    add("b");
    store().history.clear();  // as sign-out does
    add("c");
    EXPECT_EQ(store().history.at(0).id, 3u);
}

TEST_F(HistoryTest, CopyAndOpenUseTheEntryNearestTheFront) {
    // Two entries share id 5 on purpose: the lookup must stop at the first match from the front.
    store().history = {Entry{5, "r", "https://ruvo.example/front", "i", 1, 1, 1, false},
                       Entry{5, "r", "https://ruvo.example/back", "i", 1, 1, 1, false},
                       Entry{4, "r", "https://ruvo.example/four", "i", 1, 1, 1, false}};
    ASSERT_TRUE(copy_link(app, 5).ok());
    EXPECT_EQ(fake.shell.clipboard_text(), "https://ruvo.example/front");
    ASSERT_TRUE(open_link(app, 4).ok());
    ASSERT_TRUE(open_link(app, 5).ok());
    EXPECT_EQ(fake.shell.opened_urls(), (std::vector<std::string>{"https://ruvo.example/four", "https://ruvo.example/front"}));
    EXPECT_EQ(fake.shell.count_events("state-changed"), 0u);
}

TEST_F(HistoryTest, CommandFailures) {
    store().history = {Entry{1, "r", "https://ruvo.example/1", "i", 1, 1, 1, false}};
    struct Case {
        const char* what;
        std::function<Status()> run;
        std::string text;
    };
    // Both shell calls are set to fail before any case runs. The unknown-id cases therefore show
    // that the id check comes first and returns its own text.
    fake.shell.make_fail("set_clipboard_text", "the clipboard is owned by someone else");
    fake.shell.make_fail("open_url", "no application knows this address");
    const Case cases[] = {
        {"copy unknown id", [&] { return copy_link(app, 2); }, "That capture is no longer in the list."},
        {"open unknown id", [&] { return open_link(app, 0); }, "That capture is no longer in the list."},
        {"clipboard fails", [&] { return copy_link(app, 1); }, "the clipboard is owned by someone else"},
        {"opener fails", [&] { return open_link(app, 1); }, "no application knows this address"},
    };
    for (const auto& c : cases) {
        Status result = c.run();
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), c.text) << c.what;
    }
    EXPECT_EQ(fake.shell.clipboard_text(), std::nullopt);
    EXPECT_EQ(fake.shell.opened_urls(), std::vector<std::string>{});
    EXPECT_EQ(fake.shell.count_events("state-changed"), 0u);
}

TEST_F(HistoryTest, OnlyWebLinksAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    // The scheme check ignores case, but the text must begin with the scheme. A leading space, a
    // scheme-relative link or an empty string is refused like any other scheme.
    const Case cases[] = {
        {"https://ruvo.example/c/1", true},
        {"HTTP://ruvo.example/c/2", true},
        {"file:///etc/passwd", false},
        {"FILE:/home/ann/.ssh/id_ed25519", false},
        {"ruvo-helper://run?cmd=rm", false},
        {"javascript:alert(1)", false},
        {"smb://share.example/x", false},
        {" https://ruvo.example/c/3", false},  // no scheme at all
        {"//ruvo.example/c/4", false},
        {"", false},
    };
    std::uint64_t id = 0;
    // Ids run from 1 to 10 in case order, so the second loop's ++id reaches the same case's url.
    for (const auto& c : cases) store().history.push_back(Entry{++id, "r", c.url, "i", 1, 1, 1, false});
    std::vector<std::string> expected;
    id = 0;
    for (const auto& c : cases) {
        Status result = open_link(app, ++id);
        if (c.opened) {
            EXPECT_TRUE(result.ok()) << c.url;
            expected.push_back(c.url);
        } else {
            ASSERT_FALSE(result.ok()) << c.url;
            EXPECT_EQ(result.error(), "Only web links (http or https) are opened.") << c.url;
        }
    }
    EXPECT_EQ(fake.shell.opened_urls(), expected);
}

TEST_F(HistoryTest, ARequestTheMainThreadNeverRanFailed) {
    store().history = {Entry{1, "r", "https://ruvo.example/1", "i", 1, 1, 1, false}};
    // Once the main loop has ended, a request for the main thread is not run. Each command must
    // then report the closing text and touch neither the clipboard nor the opener.
    fake.shell.end_main_loop();
    for (auto command : {&copy_link, &open_link}) {
        Status result = command(app, 1);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "the program is closing");
    }
    EXPECT_EQ(fake.shell.clipboard_text(), std::nullopt);
    EXPECT_EQ(fake.shell.opened_urls(), std::vector<std::string>{});
}

TEST_F(HistoryTest, FindEntryReturnsACopy) {
    add("x");
    // The result is a copy: clearing the list afterwards leaves its url readable, while a new
    // lookup finds nothing.
    auto found = find_entry(*app.state, 1);
    ASSERT_TRUE(found);
    store().history.clear();
    EXPECT_EQ(found->url, "x");
    EXPECT_FALSE(find_entry(*app.state, 1));
}

TEST_F(HistoryTest, SetOpenAfterSavesThenBroadcasts) {
    for (bool value : {false, false, true}) {  // the same value again still saves and broadcasts
        ASSERT_TRUE(set_open_after(app, value).ok());
        EXPECT_EQ(load_store(state_path()).open_after, value);
    }
    auto events = fake.shell.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[1].second.find("\"openAfter\":false"), std::string::npos);
    EXPECT_NE(events[2].second.find("\"openAfter\":true"), std::string::npos);
}

TEST_F(HistoryTest, SetOpenAfterSaveFailureRejectsKeepsTheValueAndTellsTheWindow) {
    // A plain file where the data folder belongs makes creating that folder fail, and the error
    // carries the system's text alone.
    write_file(dir.path() / "data", "a file where the data folder should be");
    Status result = set_open_after(app, false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "File exists");
    // The flag is true by default, and it still takes the new value false in memory although the
    // save failed.
    EXPECT_FALSE(store().open_after);
    const Notice expected{"problem", "Your settings could not be saved: File exists"};
    EXPECT_EQ(app.state->notice.copy(), std::optional<Notice>(expected));
    auto events = fake.shell.events();
    // A single event carries both the notice text and the new value, so the window learns of the
    // failure and of the setting at once.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].second.find("Your settings could not be saved: File exists"), std::string::npos);
    EXPECT_NE(events[0].second.find("\"openAfter\":false"), std::string::npos);
}

}  // namespace
}  // namespace ruvo
