/*
 * Checks the app's start-up path against a fake platform. Helpers that change process-wide state
 * (the standard descriptors and SIGPIPE handling) run in a forked child, so nothing leaks into the
 * test runner. StartTest builds an App on the fake and points the fake shell's data directory at a
 * per-test folder under the temp directory. It then calls setup and waits for the single
 * state-changed broadcast of the session check. Only after that does it look at the store, the
 * tray, the shortcuts and the window requests. Later cases drive layout changes, window and tray
 * events and the pending edit through the same fixture.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/process_start.h"
#include "app/run.h"
#include "app/setup.h"
#include "app/tray.h"
#include "platform/fake/fake_platform.h"
#include "state/broadcast.h"
#include "state/global_shortcuts.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process and gives its exit status.
template <class F>
int in_child(F body) {
    pid_t pid = fork();
    // _exit leaves without running atexit handlers or flushing stdio buffers copied from the
    // parent, so the child prints no duplicate output.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally, such as one killed by a signal, gives 255, which no test
    // expects, so a crash reads as a failure; only the low eight bits of a normal exit code come
    // back.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// True when fd is open on the null device: fstat must succeed, its device number must equal that
// of /dev/null, and the file must be a character device, whatever path it was opened by.
bool is_dev_null(int fd) {
    struct stat got {}, null {};
    return fstat(fd, &got) == 0 && stat("/dev/null", &null) == 0 && got.st_rdev == null.st_rdev &&
           S_ISCHR(got.st_mode);
}

TEST(ProcessStart, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    // Each combination of closed descriptors, so the lowest-free-number rule is exercised.
    for (int mask = 1; mask < 8; ++mask) {
        // Bit n of mask set means descriptor n is closed before the call; mask 0 is skipped as it
        // closes nothing.
        int status = in_child([mask] {
            for (int fd = 0; fd <= 2; ++fd)
                if (mask & (1 << fd)) close(fd);
            reopen_closed_std_descriptors();
            for (int fd = 0; fd <= 2; ++fd) {
                if (!(mask & (1 << fd))) continue;
                // Exit codes name the fault: 10 + fd when fd is not the null device, 20 + fd when
                // it is not open for both reading and writing.
                if (!is_dev_null(fd)) return 10 + fd;
                if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return 20 + fd;
            }
            // With 0, 1 and 2 all taken, the next open must get a number above 2; for mask 5, if
            // only descriptor 0 were reopened, this open would get 2 and the child would return
            // 30.
            int next = open("/dev/null", O_RDONLY);
            return next > 2 ? 0 : 30;
        });
        EXPECT_EQ(status, 0) << "closed mask " << mask;
    }
}

TEST(ProcessStart, OpenDescriptorsAreLeftAlone) {
    // Compares stdout's device and inode before and after the call; equal values mean descriptor 1
    // was not reopened.
    int status = in_child([] {
        struct stat before {};
        fstat(1, &before);
        reopen_closed_std_descriptors();
        struct stat after {};
        fstat(1, &after);
        return before.st_ino == after.st_ino && before.st_dev == after.st_dev ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(ProcessStart, SigpipeBecomesAnError) {
    // Without ignore_sigpipe, the write to a pipe with no reader would kill the child by SIGPIPE
    // and in_child would give 255; with it ignored, the write fails with EPIPE and the child
    // returns 0.
    int status = in_child([] {
        ignore_sigpipe();
        int fds[2];
        if (pipe(fds) != 0) return 2;
        close(fds[0]);
        char c = 'x';
        return write(fds[1], &c, 1) == -1 && errno == EPIPE ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

class StartTest : public ::testing::Test {
protected:
    // fake is declared before app, so it is built first and fake.platform() is ready when app's
    // constructor runs.
    StartTest() : app(fake.platform(), Settings{}) {
        // The pid and the test name keep each test, and each concurrent run, in its own folder;
        // remove_all clears what an earlier run may have left.
        dir = fs::temp_directory_path() / ("ruvo-start-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The data folder itself is not created here; tests that want stored state create it, and
        // FirstStartCreatesNothing relies on its absence.
        fake.shell.set_data_dir(dir / "data");
    }
    ~StartTest() override {
        // The fake shell's spawned work is waited for first, then the folder is removed.
        fake.shell.wait_spawned();
        fs::remove_all(dir);
    }

    // A successful setup starts the session check on a detached thread, which
    // ends with its broadcast; waiting for it keeps the test's view of the
    // shell still and the app alive for as long as the thread uses it.
    ::testing::AssertionResult setup_and_settle() {
        auto s = setup(app);
        if (!s) return ::testing::AssertionFailure() << s.error();
        // Polls up to 1000 times at 10 ms, about ten seconds, for the first broadcast.
        for (int i = 0; i < 1000 && fake.shell.count_events("state-changed") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Exactly one broadcast is required, so an extra one also fails the check.
        if (fake.shell.count_events("state-changed") != 1)
            return ::testing::AssertionFailure() << "the session check did not finish";
        return ::testing::AssertionSuccess();
    }

    platform::FakePlatform fake;
    App app;
    fs::path dir;
};

TEST_F(StartTest, SetupLoadsStateBuildsTrayAndRegistersShortcuts) {
    fs::create_directories(dir / "data");
    // open_after is false here while a first start gives true, so reading it back proves the file
    // was loaded; the stored full-screen shortcut replaces its default.
    std::ofstream(dir / "data" / "state.json") << R"({"open_after": false, "full_shortcut": "Control+KeyF"})";
    ASSERT_TRUE(setup_and_settle());

    auto store = app.state->store.copy();
    EXPECT_FALSE(store.open_after);
    EXPECT_EQ(store.path, dir / "data" / "state.json");
    // The three other modes keep their default shortcuts.
    EXPECT_EQ(fake.shell.registered_shortcuts(),
              (std::set<std::string>{"Alt+Shift+KeyS", "Control+KeyF", "Alt+Shift+KeyV", "Alt+Shift+KeyA"}));
    auto items = app.state->tray_items.copy();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->ids, (std::array<std::string, 4>{"area", "full", "video", "annotate"}));
    // The menu shows the stored Control+KeyF as Ctrl+F, the printed form of the key rather than
    // the stored string.
    EXPECT_EQ(fake.shell.menu_texts().at("full"), "Capture the whole screen \u2014 Ctrl+F");
    EXPECT_EQ(fake.shell.menu_texts().at("video"), "Record a video (7 seconds) \u2014 Alt+Shift+V");
    EXPECT_EQ(fake.shell.menu_texts().at("open"), "Show recent captures");
    // Every capture mode is also reported as registered in the app state.
    for (auto mode : ALL_CAPTURE_MODES) EXPECT_TRUE(shortcut_registered(*app.state, mode));
}

// A new keyboard layout relabels the window and the tray at once, by the keys
// the layout prints; the stored strings stay as they are.
TEST_F(StartTest, ALayoutChangeRelabelsTheWindowAndTheTray) {
    ASSERT_TRUE(setup_and_settle());
    // Before any layout change, KeyA shows as A.
    EXPECT_EQ(nlohmann::json::parse(get_view(app)).at("annotateShortcut"), "Alt+Shift+A");

    // This layout swaps the labels of KeyA and KeyQ, so annotate, bound to Alt+Shift+KeyA, now
    // reads Alt+Shift+Q, while area on KeyS still reads S.
    fake.shell.change_layout({{"KeyA", "Q"}, {"KeyQ", "A"}, {"KeyS", "S"}, {"KeyF", "F"}, {"KeyV", "V"}});
    // The change adds one broadcast to the one from setup, and its payload, the newest event, is
    // the view JSON.
    EXPECT_EQ(fake.shell.count_events("state-changed"), 2u);
    auto view = nlohmann::json::parse(fake.shell.events().back().second);
    EXPECT_EQ(view.at("areaShortcut"), "Alt+Shift+S");
    EXPECT_EQ(view.at("annotateShortcut"), "Alt+Shift+Q");
    EXPECT_EQ(fake.shell.menu_texts().at("annotate"), "Capture and annotate \u2014 Alt+Shift+Q");

    // This layout names only KeyA, yet area on KeyS still reads S.
    fake.shell.change_layout({{"KeyA", "\u00c4"}});
    view = nlohmann::json::parse(fake.shell.events().back().second);
    EXPECT_EQ(view.at("annotateShortcut"), "Alt+Shift+\u00c4");
    EXPECT_EQ(fake.shell.menu_texts().at("annotate"), "Capture and annotate \u2014 Alt+Shift+\u00c4");
    EXPECT_EQ(fake.shell.menu_texts().at("area"), "Capture an area \u2014 Alt+Shift+S");
    EXPECT_EQ(app.state->store.copy().annotate_shortcut, std::nullopt);  // nothing stored
}

// A crash between writing a temporary file and renaming it over the real one
// leaves the temporary file behind; the next start removes those, and nothing
// else.
TEST_F(StartTest, SetupRemovesOnlyItsOwnStaleTemporaryFiles) {
    // A child that exits at once and is reaped leaves a pid no process holds, used as the owner of
    // stale files.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);  // a process that no longer runs
    // The test runner's parent is still running, so its pid stands for a live owner.
    const std::string dead = std::to_string(gone), alive = std::to_string(getppid());

    const fs::path data = dir / "data";
    fs::create_directories(data / "sub");
    std::ofstream(data / "state.json") << R"({"open_after": false})";
    struct Case {
        std::string name;
        bool removed;
    };
    // Removed names are a dot, a known file name, a dot, a dead pid, a dot, a decimal counter,
    // then .tmp, directly in the data folder. Each kept name breaks one part: a live pid, a
    // missing pid or counter, a character before the pid, a trailing suffix, no leading dot, an
    // unknown base name, or a subfolder.
    const Case cases[] = {
        {".state.json." + dead + ".0.tmp", true},
        {".watermark.json." + dead + ".3.tmp", true},
        {".watermark.png." + dead + ".12.tmp", true},
        {".watermark.matched." + dead + ".0.tmp", true},
        {".state.json." + alive + ".0.tmp", false},  // another instance may be saving right now
        {".state.json.tmp", false},
        {".state.json." + dead + ".tmp", false},
        {".state.json.x" + dead + ".0.tmp", false},
        {".state.json.-" + dead + ".0.tmp", false},
        {".state.json." + dead + ".0.tmp.keep", false},
        {"state.json." + dead + ".0.tmp", false},
        {".other.json." + dead + ".0.tmp", false},
        {"sub/.state.json." + dead + ".0.tmp", false},  // only directly in the data directory
    };
    for (const auto& c : cases) std::ofstream(data / c.name) << "left over";
    fs::create_directories(data / (".state.json." + dead + ".1.tmp") / "inside");  // not a file: not ours

    ASSERT_TRUE(setup_and_settle());
    // Each name must exist afterwards exactly when it was not meant to be removed.
    for (const auto& c : cases) EXPECT_EQ(fs::exists(data / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(data / (".state.json." + dead + ".1.tmp") / "inside"));
    EXPECT_FALSE(app.state->store.copy().open_after) << "state.json itself is read as always";
}

// With no data folder, setup gives the default state, where open_after is true, and writes nothing
// back.
TEST_F(StartTest, FirstStartCreatesNothing) {
    ASSERT_TRUE(setup_and_settle());
    EXPECT_FALSE(fs::exists(dir / "data")) << "setup itself creates no directory and no file";
    EXPECT_TRUE(app.state->store.copy().open_after);
}

TEST_F(StartTest, SetupFailuresCarryThePlatformText) {
    // The platform's failure text comes back unchanged as setup's error.
    fake.shell.make_fail("data_dir", "no home directory");
    auto s = setup(app);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "no home directory");
    EXPECT_EQ(app.state, nullptr) << "nothing else is done without the data directory";

    // The same app is set up again, now getting past the data folder and failing at tray building.
    fake.shell.make_succeed("data_dir");
    fake.shell.make_fail("build_tray", "no tray");
    s = setup(app);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "no tray");
}

TEST_F(StartTest, TrayMenuInDisplayOrder) {
    // The menu order differs from the id order in tray_items, where full comes before annotate;
    // separators print as ---.
    auto spec = tray_spec();
    std::vector<std::string> shown;
    for (const auto& e : spec.menu) shown.push_back(e.separator ? "---" : e.id + "=" + e.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"area=Capture an area", "annotate=Capture and annotate",
                                               "full=Capture the whole screen", "video=Record a video (7 seconds)",
                                               "open=Show recent captures", "---", "quit=Quit Davodo Ruvo"}));
    EXPECT_EQ(spec.tooltip, "Davodo Ruvo");
}

TEST_F(StartTest, ClosingMainOnlyHidesItAndTrayShowsItAgain) {
    platform::WindowOptions main_window;
    main_window.label = "main";
    // A fake main window is built before setup, and clear_requests then drops what setup sent, so
    // only the requests from these events are compared.
    ASSERT_TRUE(fake.shell.build_window(main_window));
    ASSERT_TRUE(setup_and_settle());
    fake.shell.clear_requests();

    // True keeps the main window open and hides it instead; other windows such as select get false
    // and close.
    EXPECT_TRUE(on_window_event(app, "main", platform::WindowEvent::CloseRequested));
    EXPECT_FALSE(on_window_event(app, "select", platform::WindowEvent::CloseRequested));
    on_tray_menu_event(app, "open");
    // The tray action is queued and run_pending runs it; the requests then show the hide from the
    // close followed by show, unminimize and focus.
    fake.shell.run_pending();
    EXPECT_EQ(fake.shell.requests(),
              (std::vector<std::string>{"hide_window main", "show_window main", "unminimize_window main",
                                        "focus_window main"}));

    fake.shell.clear_requests();
    EXPECT_TRUE(on_run_event(app, platform::RunEvent::Reopen, {}).ok());
    fake.shell.run_pending();
    // Reopen sends one request fewer than above, where the first was the hide from the close.
    EXPECT_EQ(fake.shell.requests().size(), 3u);

    on_tray_menu_event(app, "quit");
    EXPECT_EQ(fake.shell.exit_code(), 0);
}

TEST_F(StartTest, ShowingWithoutAMainWindowDoesNothing) {
    ASSERT_TRUE(setup_and_settle());
    fake.shell.clear_requests();
    // Without a main window built in the fake shell, showing sends no request at all.
    show_main_window(app);
    fake.shell.run_pending();
    EXPECT_TRUE(fake.shell.requests().empty());
}

TEST_F(StartTest, ClosingTheEditorCancelsTheEdit) {
    ASSERT_TRUE(setup_and_settle());
    // Plain references, not structured bindings: clang 14 cannot capture those in a lambda.
    auto channel = Channel<std::optional<Png>>::make();
    auto& sender = channel.first;
    auto& receiver = channel.second;
    // The slot holds the sender end, so the editor's answer can reach the receiver.
    app.state->pending_edit.with([&](auto& slot) { slot = PendingEdit{std::move(sender), Png{1}}; });
    // For the editor the handler returns false, so the window closes.
    EXPECT_FALSE(on_window_event(app, "editor", platform::WindowEvent::CloseRequested)) << "the editor closes";
    auto answer = receiver.recv();
    ASSERT_TRUE(answer.has_value());
    // An outer value means an answer arrived; its empty inner optional is the answer cancelling
    // gives, and the slot is cleared afterwards.
    EXPECT_FALSE(answer->has_value()) << "closing answers like cancelling";
    EXPECT_FALSE(app.state->pending_edit.with([](auto& slot) { return slot.has_value(); }));
}

}  // namespace
}  // namespace ruvo
