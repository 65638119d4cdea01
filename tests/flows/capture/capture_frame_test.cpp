// The frame of every capture: one at a time, the source's pause, the way a
// flow's end becomes the notice and the main window, and the same end state
// whatever happened.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <stdexcept>

#include "capture/finish_edit.h"
#include "capture/start_capture.h"
#include "flows/capture/harness.h"

namespace ruvo::test {
namespace {

// Fixture that adds one shared end-state check to CaptureFlow, used by the table-driven test and
// by the single-case tests below.
class CaptureFrame : public CaptureFlow {
protected:
    // After every run: flags down, exactly one broadcast (no upload was
    // started in these cases), no file left behind.
    void expect_clean_end() {
        EXPECT_FALSE(app->state->busy.load());
        EXPECT_FALSE(app->state->uploading.load());
        // The shell counts every "state-changed" broadcast, and none of these runs starts an
        // upload, so there is exactly one broadcast; it is also the single one sent with busy
        // already false.
        EXPECT_EQ(shell.count_events("state-changed"), 1u);
        EXPECT_EQ(shell.final_events(), 1);
        // SetUp pointed TMPDIR at tmp, so an empty folder means the flow deleted its screenshot
        // file whether the run succeeded, was cancelled or failed.
        EXPECT_TRUE(temp_dir_files().empty());
    }
};

// One row of the end-state table: the capture mode and source, what the fake screenshot tool
// writes, and the notice and main-window request that should result.
struct EndCase {
    const char* name;
    CaptureMode mode;
    CaptureSource source;
    Writes shot;
    bool tool_missing;
    std::optional<Notice> notice;
    bool main_shown;
};

// gtest finds this overload by argument-dependent lookup and prints a failing case as its row name
// instead of its raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Example: EscFromWindowShowsMainAgain runs Area mode and the tool exits 0 with no file, so the
// run counts as a cancel. The expected notice is nullopt even though the test set a leftover one,
// and main is shown again because the Window source hid it first. With Full mode the same missing
// file is a problem notice instead.
const EndCase kEndCases[] = {
    {"EscFromWindowShowsMainAgain", CaptureMode::Area, CaptureSource::Window, Writes::Nothing, false, std::nullopt,
     true},
    {"EscFromTrayLeavesMainAlone", CaptureMode::Area, CaptureSource::Tray, Writes::Nothing, false, std::nullopt,
     false},
    {"EscFromShortcutLeavesMainAlone", CaptureMode::Area, CaptureSource::Shortcut, Writes::Nothing, false,
     std::nullopt, false},
    {"AreaToolFailingWithoutFileIsCancel", CaptureMode::Area, CaptureSource::Shortcut, Writes::Fails, false,
     std::nullopt, false},
    {"WholeScreenWithoutFile", CaptureMode::Full, CaptureSource::Tray, Writes::Nothing, false,
     Notice{"problem", "The screenshot could not be taken."}, true},
    {"WholeScreenToolFailing", CaptureMode::Full, CaptureSource::Shortcut, Writes::Fails, false,
     Notice{"problem", "The screenshot could not be taken."}, true},
    {"ShortFile", CaptureMode::Area, CaptureSource::Shortcut, Writes::Short, false,
     Notice{"problem", "The screenshot could not be read."}, true},
    {"ZeroWidthHeader", CaptureMode::Full, CaptureSource::Shortcut, Writes::ZeroWidth, false,
     Notice{"problem", "The screenshot could not be read."}, true},
    {"AnnotateZeroWidthHeaderOpensNoEditor", CaptureMode::Annotate, CaptureSource::Shortcut, Writes::ZeroWidth,
     false, Notice{"problem", "The screenshot could not be read."}, true},
    {"AnnotateEscFromWindow", CaptureMode::Annotate, CaptureSource::Window, Writes::Nothing, false, std::nullopt,
     true},
};

// The fixture joined with gtest's parameter interface, so each row of kEndCases runs as its own
// test.
class CaptureEnds : public CaptureFrame, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CaptureEnds, NoticeMainWindowAndEndState) {
    const EndCase& c = GetParam();
    // Only the screenshot action changes. Poster, recording and converter runs keep the defaults
    // from Tools.
    write_tools(Tools{c.shot});
    // The leftover notice lets a row check that the run replaces it: an expected nullopt means the
    // old notice was cleared, not just left in place.
    set_notice_before_start();
    start(c.mode, c.source);
    // The main-window request is queued for the main thread, so it can be checked only after
    // finish has run the pending work.
    finish();

    EXPECT_EQ(notice(), c.notice);
    EXPECT_EQ(main_shown(), c.main_shown);
    // Only a Window-sourced capture hides the main window first. Tray and shortcut starts must
    // never request it.
    EXPECT_EQ(requested("hide_window main"), c.source == CaptureSource::Window);
    EXPECT_FALSE(shell.window_exists("editor"));
    EXPECT_FALSE(shell.clipboard_image().has_value());
    expect_clean_end();
}

// The name generator turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(Table, CaptureEnds, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureFrame, ToolThatCannotStartIsAProblem) {
    // A tool path that does not exist makes the tool fail to start at all. The system error text
    // is appended to the notice after a colon.
    app->settings.screencapture_path = (bin / "no-such-tool").string();
    start(CaptureMode::Area);
    finish();

    auto n = notice();
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->kind, "problem");
    EXPECT_EQ(n->text, "Could not start the screenshot tool: No such file or directory");
    EXPECT_TRUE(main_shown());
    expect_clean_end();
}

TEST_F(CaptureFrame, EveryKindWithoutPermissionAsksForItAndRunsNothing) {
    screen.granted = false;
    int round = 0;
    // final_events keeps counting across the loop, so each run waits for round + 1. For example,
    // the third mode waits until three final broadcasts have arrived.
    for (CaptureMode mode : ALL_CAPTURE_MODES) {
        SCOPED_TRACE(std::string(capture_mode_word(mode)));
        // Clears the previous run's requests, so main_shown sees only this run's show request.
        shell.clear_requests();
        start(mode, CaptureSource::Tray);
        ASSERT_TRUE(wait_until([&] { return shell.final_events() == round + 1; }, "the run's last broadcast"));
        shell.run_pending();
        ++round;

        EXPECT_EQ(notice(), (Notice{"permission", NO_PERMISSION_TEXT}));
        EXPECT_TRUE(main_shown());
        // screen.requests counts permission prompts, one per mode, so after n modes it equals n.
        EXPECT_EQ(screen.requests, round);
        EXPECT_FALSE(app->state->busy.load());
    }
    EXPECT_TRUE(tool_log("screencapture").empty());
    // No editor or selection window was opened by any mode; only the main window built in SetUp
    // remains.
    EXPECT_TRUE(shell.windows() == std::set<std::string>{"main"});
}

TEST_F(CaptureFrame, RequestWhileBusyChangesNothing) {
    // Setting busy by hand acts as a running capture, so start_capture must refuse at once on the
    // test thread.
    app->state->busy = true;
    set_notice_before_start();
    start(CaptureMode::Full);

    // The refusal comes back as start's answer, not as a notice. The untouched leftover notice and
    // the empty event list show that nothing else changed.
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "A capture is already running.");
    EXPECT_EQ(notice(), (Notice{"info", "left over"}));
    EXPECT_TRUE(shell.events().empty());
    EXPECT_TRUE(tool_log("screencapture").empty());
    // Lowered again so TearDown does not treat the run as still going and try to end it.
    app->state->busy = false;
}

TEST_F(CaptureFrame, SecondRequestDuringARunIsDropped) {
    // An Annotate run stays busy while its editor is open, which leaves time to send further
    // requests.
    start(CaptureMode::Annotate);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_TRUE(wait_until([&] { return shell.window_exists("editor"); }, "the editor to open"));
    start(CaptureMode::Full);
    EXPECT_EQ(started.error(), "A capture is already running.");
    // Even a Window-sourced request is refused before it hides main, as the check below confirms.
    start(CaptureMode::Annotate, CaptureSource::Window);
    EXPECT_EQ(started.error(), "A capture is already running.");
    // Cancelling the editor ends the run, so finish has a final broadcast to wait for.
    editor_cancelled(*app);
    finish();

    EXPECT_EQ(tool_log("screencapture").size(), 1u);
    EXPECT_FALSE(requested("hide_window main"));
    expect_clean_end();
}

TEST_F(CaptureFrame, WindowSourceWithoutMainWindowStillCaptures) {
    // Destroying main and then clearing requests leaves a Window-sourced capture with no window to
    // hide; the tool must still run exactly once.
    ASSERT_TRUE(shell.destroy_window("main").ok());
    shell.clear_requests();
    write_tools(Tools{Writes::Nothing});
    start(CaptureMode::Area, CaptureSource::Window);
    finish();

    EXPECT_FALSE(requested("hide_window main"));
    EXPECT_EQ(tool_log("screencapture").size(), 1u);
    expect_clean_end();
}

TEST_F(CaptureFrame, ToolIsRunWithTheModesArguments) {
    write_tools(Tools{Writes::Nothing});
    start(CaptureMode::Area);
    finish();
    // final_events is not reset between runs, so the second run ends when the count reaches 2;
    // finish would return at once on the first run's broadcast.
    shell.clear_requests();
    start(CaptureMode::Full);
    ASSERT_TRUE(wait_until([&] { return shell.final_events() == 2; }, "the second run's last broadcast"));

    const auto log = tool_log("screencapture");
    ASSERT_EQ(log.size(), 2u);
    const std::string prefix = "-x -t png ";
    // rfind(prefix, 0) == 0 is a starts-with test. Area passes -i and Full passes -m, both writing
    // into tmp under a name beginning "screen-ruvo-"; the rest of the name varies.
    EXPECT_EQ(log[0].rfind(prefix + "-i " + tmp.string() + "/screen-ruvo-", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind(prefix + "-m " + tmp.string() + "/screen-ruvo-", 0), 0u) << log[1];
    EXPECT_TRUE(temp_dir_files().empty());
}

// Whatever the umask, no other local user can read the screenshot while it
// lies in the shared temporary directory.
TEST_F(CaptureFrame, TheScreenshotFileIsTheUsersAlone) {
    // Under umask 022 a file created with default permissions would show 644. The fake tool logs
    // its output file's mode, so the expected "600" shows the flow restricts the file itself.
    const mode_t old_mask = ::umask(022);
    start(CaptureMode::Area);
    finish();
    ::umask(old_mask);
    // One log line, because the tool ran once and the file existed when it finished.
    EXPECT_EQ(tool_log("screencapture-modes"), std::vector<std::string>{"600"});
    EXPECT_TRUE(temp_dir_files().empty());
}

TEST_F(CaptureFrame, ATemporaryFileThatCannotBeMadeIsAProblem) {
    ::setenv("TMPDIR", (tmp / "gone").c_str(), 1);
    // Counts cumulative final broadcasts, in the same way as the permission test.
    int runs = 0;
    for (CaptureMode mode : {CaptureMode::Area, CaptureMode::Full}) {
        shell.clear_requests();
        start(mode);
        // The run's last broadcast, not only busy cleared: the thread still
        // touches the app after that, and the app goes when the test ends.
        ++runs;
        ASSERT_TRUE(wait_until([&] { return shell.final_events() == runs; }, "the run's last broadcast"));
        shell.run_pending();
        EXPECT_EQ(notice(), (Notice{"problem", "Could not create a temporary file: No such file or directory"}));
        EXPECT_TRUE(main_shown());
    }
    // Neither mode ran the tool: the flow stops before it, because it has no file to give the
    // tool.
    EXPECT_TRUE(tool_log("screencapture").empty());
}

// A screen whose permission check throws, as a library deep inside a flow
// might: the capture thread ends with a problem notice instead of ending the
// program, and the next capture can start.
class ThrowingScreen : public platform::FakeScreen {
public:
    // Throws from the permission check, which runs on the capture thread, not in start_capture.
    bool preflight_access() override { throw std::runtime_error("the screen went away"); }
};

TEST_F(CaptureFrame, AnExceptionInTheFlowEndsAsAProblem) {
    ThrowingScreen broken;
    // A second App on the same shell and keychain but the throwing screen, so the fixture's app
    // stays in a normal state for TearDown.
    App other(platform::Platform{shell, keychain, broken, front_app}, app->settings);
    other.state = std::make_unique<AppState>(Store{});
    // Waits for the run's last broadcast, after which the thread no longer
    // touches `other`, which goes when the test ends.
    shell.watch(&other.state->busy);
    // Start still succeeds because the exception happens later, on the capture thread.
    ASSERT_TRUE(start_capture(other, CaptureMode::Full, CaptureSource::Shortcut, CaptureTimings{}).ok());
    ASSERT_TRUE(shell.wait_final(time_left())) << "waited until the test's deadline for the run's last broadcast";
    // Points the shell back at the fixture's flag before `other`, and with it the atomic being
    // watched, is destroyed.
    shell.watch(&app->state->busy);
    // The notice puts "The capture failed: " in front of the exception's message, and the upload
    // flag is left down.
    EXPECT_EQ(other.state->notice.copy(), (Notice{"problem", "The capture failed: the screen went away"}));
    EXPECT_FALSE(other.state->uploading.load());
    EXPECT_TRUE(tool_log("screencapture").empty());
}

}  // namespace
}  // namespace ruvo::test
