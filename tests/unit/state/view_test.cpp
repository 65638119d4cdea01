#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "fixture.h"
#include "state/broadcast.h"
#include "state/view.h"

namespace ruvo {
namespace {

using test::golden;

class ViewTest : public test::AppFixture {
protected:
    void all_registered() {
        for (auto& status : app.state->shortcut_status) status = platform::ShortcutStatus::Registered;
    }
};

TEST_F(ViewTest, FreshStartMatchesTheGoldenText) {
    all_registered();
    EXPECT_EQ(get_view(app), golden("view_fresh.json"));
}

TEST_F(ViewTest, BusyStateMatchesTheGoldenText) {
    AppState& s = *app.state;
    store().area_shortcut = "Control+KeyS";       // usable, chosen
    store().full_shortcut = "Alt+Shift+Keys";     // not usable: the default shows
    store().video_shortcut = "Shift+Alt+KeyV";    // same label as the default, but chosen
    store().annotate_shortcut = "F5";
    store().open_after = false;
    store().history = {
        Entry{2, "remote-2", "https://ruvo.example/c/\u00df", "https://ruvo.example/p/2.jpg", 1920, 1080,
              1700000000999ull, true},
        Entry{1, "remote-1", "https://ruvo.example/c/1", "https://ruvo.example/i/1.png", 640, 480, 1700000000000ull,
              false},
    };
    // Each way a slot can stand: full stays as it starts, taken.
    s.shortcut_status[0] = platform::ShortcutStatus::Registered;
    s.shortcut_status[2] = platform::ShortcutStatus::Pending;
    s.shortcut_status[3] = platform::ShortcutStatus::NotOffered;
    s.uploading = true;
    s.signing_in = true;  // a held session wins over a running sign-in
    set_notice(app, "problem", "Could not \"reach\"\nRuvo \u2013 \u00fc\\/\x02");
    s.session.with([](auto& session) { session = Session{"token", "ana@example.com", {}}; });
    s.account_problem.with([](auto& p) { p = "Your session ended. Please sign in again."; });

    std::string json = get_view(app);
    EXPECT_EQ(json, golden("view_busy.json"));
    EXPECT_EQ(json.find("remote"), std::string::npos);
    EXPECT_EQ(get_view(app), json);  // asking again without a change answers the same
}

TEST_F(ViewTest, AccountState) {
    struct Case {
        bool session;
        bool signing_in;
        std::optional<std::string> problem;
        AccountView expected;
    };
    const Case cases[] = {
        {false, false, std::nullopt, {"signedOut", "", std::nullopt}},
        {false, true, std::nullopt, {"signingIn", "", std::nullopt}},
        {true, true, std::nullopt, {"signedIn", "me@example.com", std::nullopt}},
        {false, false, "Your session ended. Please sign in again.",
         {"signedOut", "", "Your session ended. Please sign in again."}},
    };
    for (const auto& c : cases) {
        AppState& s = *app.state;
        s.session.with([&](auto& session) {
            session.reset();
            if (c.session) session = Session{"t", "me@example.com", {}};
        });
        s.signing_in = c.signing_in;
        s.account_problem.with([&](auto& p) { p = c.problem; });
        EXPECT_EQ(build_view(s).account, c.expected) << c.expected.state;
    }
}

TEST_F(ViewTest, FiftyEntriesInStoredOrder) {
    for (std::uint64_t id = 100; id > 50; --id) store().history.push_back(Entry{id, "r", "u", "i", 1, 2, 3, false});
    View view = build_view(*app.state);
    ASSERT_EQ(view.history.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(view.history[i].id, 100 - i);
}

TEST_F(ViewTest, SetNoticeSendsNothingAndDismissBroadcastsNull) {
    set_notice(app, "info", "Link copied.");
    EXPECT_EQ(fake.shell.count_events("state-changed"), 0u);
    EXPECT_EQ(build_view(*app.state).notice, (Notice{"info", "Link copied."}));
    set_notice(app, "permission", "Allow screen recording.");
    EXPECT_EQ(build_view(*app.state).notice, (Notice{"permission", "Allow screen recording."}));

    EXPECT_TRUE(dismiss_notice(app).ok());
    auto events = fake.shell.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "state-changed");
    EXPECT_NE(events[0].second.find("\"notice\":null,"), std::string::npos) << events[0].second;
    EXPECT_EQ(events[0].second, get_view(app));
}

// The test holds one of the four locks while build_view runs on another
// thread: once that thread waits for it, every lock before it in the order
// must be held and every lock after it still free.
TEST_F(ViewTest, TakesTheFourLocksInOrderAndHoldsThemTogether) {
    AppState& s = *app.state;
    std::array<std::mutex*, 4> order = {&s.store.mutex(), &s.notice.mutex(), &s.session.mutex(),
                                        &s.account_problem.mutex()};
    auto held_elsewhere = [](std::mutex* m) {
        if (!m->try_lock()) return true;
        m->unlock();
        return false;
    };
    s.session.with([](auto& session) { session = Session{"t", "me@example.com", {}}; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::unique_lock blocked(*order[k]);
        auto viewer = std::async(std::launch::async, [&] { return build_view(s); });
        // Wait until the viewer holds the locks before k. The deadline only
        // keeps a viewer that never takes them from hanging the test.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool all = false;
        while (!all && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::yield();
            all = true;
            for (std::size_t j = 0; j < k; ++j) all = all && held_elsewhere(order[j]);
        }
        EXPECT_TRUE(all) << "while waiting for lock " << k << ", the locks before it were not all held";
        for (std::size_t j = k + 1; j < order.size(); ++j)
            EXPECT_FALSE(held_elsewhere(order[j])) << "lock " << j << " taken before lock " << k;
        blocked.unlock();
        viewer.get();
        for (auto* m : order) EXPECT_FALSE(held_elsewhere(m)) << "a lock stayed held after build_view";
    }
}

// Three writers change two neighbouring parts at once under their locks, taken
// in the program's lock order: store + notice kind, notice text + session
// e-mail, session e-mail + account problem. Each View must show both halves of
// every pair from the same write, so build_view held the locks together. Long
// texts widen the time between taking one lock and the next. Taking the locks
// in another order would deadlock against the writers and hang this test.
TEST_F(ViewTest, SnapshotHoldsTheFourLocksTogether) {
    AppState& s = *app.state;
    const std::string pad(64 * 1024, '#');
    // The e-mail carries two numbers: "a|b|" + pad; a pairs with the notice
    // text, b with the account problem.
    auto field = [](const std::string& text, int index) {
        std::size_t from = 0;
        for (int i = 0; i < index; ++i) from = text.find('|', from) + 1;
        return text.substr(from, text.find_first_of("|#", from) - from);
    };
    auto write_store_notice = [&](std::uint64_t g) {
        std::lock_guard a(s.store.mutex());
        std::lock_guard b(s.notice.mutex());
        s.store.unguarded().history.assign(1, Entry{g, "r", "u", "i", 1, 1, 1, false});
        s.notice.unguarded()->kind = std::to_string(g);
    };
    auto write_notice_session = [&](std::uint64_t g) {
        std::lock_guard a(s.notice.mutex());
        std::lock_guard b(s.session.mutex());
        auto& email = s.session.unguarded()->email;
        s.notice.unguarded()->text = std::to_string(g) + pad;
        email = std::to_string(g) + "|" + field(email, 1) + "|" + pad;
    };
    auto write_session_problem = [&](std::uint64_t g) {
        std::lock_guard a(s.session.mutex());
        std::lock_guard b(s.account_problem.mutex());
        auto& email = s.session.unguarded()->email;
        email = field(email, 0) + "|" + std::to_string(g) + "|" + pad;
        s.account_problem.unguarded() = std::to_string(g);
    };
    s.notice.unguarded() = Notice{"0", "0" + pad};
    s.session.unguarded() = Session{"t", "0|0|" + pad, {}};
    s.account_problem.unguarded() = "0";
    s.store.unguarded().history.assign(1, Entry{0, "r", "u", "i", 1, 1, 1, false});

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> generation{0};
    std::vector<std::thread> writers;
    for (auto write : {std::function<void(std::uint64_t)>(write_store_notice),
                       std::function<void(std::uint64_t)>(write_notice_session),
                       std::function<void(std::uint64_t)>(write_session_problem)})
        writers.emplace_back([&, write] {
            while (!stop) write(++generation);
        });

#ifdef RUVO_UNDER_TSAN
    // The thread checker makes each round about a hundred times slower; fewer
    // rounds still race the writers against every build_view.
    constexpr int rounds = 200;
#else
    constexpr int rounds = 5000;
#endif
    auto reader = std::async(std::launch::async, [&] {
        int mixed = 0;
        for (int i = 0; i < rounds; ++i) {
            View v = build_view(s);
            bool whole = v.history.size() == 1 && v.notice && v.account.problem &&
                         v.notice->kind == std::to_string(v.history[0].id) &&
                         field(v.notice->text, 0) == field(v.account.email, 0) &&
                         field(v.account.email, 1) == *v.account.problem;
            mixed += !whole;
        }
        return mixed;
    });
    int mixed = reader.get();
    stop = true;
    for (auto& t : writers) t.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(generation.load(), 3u);
}

}  // namespace
}  // namespace ruvo
