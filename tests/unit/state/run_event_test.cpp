// Launches of the program while it runs: a capture request starts that capture
// as its shortcut would; a reopen only brings the main window forward.
#include <gtest/gtest.h>

#include "app/run.h"
#include "fixture.h"

namespace ruvo {
namespace {

using Started = std::vector<std::pair<CaptureMode, CaptureSource>>;

// Uses the shared app fixture unchanged; captures that start are read back from the test recorder.
class RunEventTest : public test::AppFixture {};

TEST_F(RunEventTest, ACaptureRequestStartsThatCaptureAsItsShortcutDoes) {
    // Each of the four lowercase words starts its own mode, and each is recorded with the Shortcut
    // source.
    for (const char* word : {"area", "full", "video", "annotate"}) {
        EXPECT_TRUE(on_run_event(app, platform::RunEvent::Capture, word).ok()) << word;
    }
    EXPECT_EQ(test::started_captures(), (Started{{CaptureMode::Area, CaptureSource::Shortcut},
                                                 {CaptureMode::Full, CaptureSource::Shortcut},
                                                 {CaptureMode::Video, CaptureSource::Shortcut},
                                                 {CaptureMode::Annotate, CaptureSource::Shortcut}}));
    // Running the queued main-thread work would bring out any window request that a capture had
    // made.
    fake.shell.run_pending();
    EXPECT_TRUE(fake.shell.requests().empty()) << "a capture request showed a window";
}

TEST_F(RunEventTest, AnUnknownKindOrAReopenStartsNoCapture) {
    platform::WindowOptions main_window;
    main_window.label = "main";
    ASSERT_TRUE(fake.shell.build_window(main_window));
    // The main window must exist for the reopen to act on. Its creation requests are cleared so
    // that only the reopen's requests are compared.
    fake.shell.clear_requests();
    // Words are matched exactly: an empty word, a capitalised Full or an unknown word is refused,
    // and the error quotes the word.
    for (const char* word : {"", "Full", "screen"}) {
        Status refused = on_run_event(app, platform::RunEvent::Capture, word);
        ASSERT_FALSE(refused.ok()) << word;
        EXPECT_EQ(refused.error(), "unknown capture mode \"" + std::string(word) + "\"");
    }
    EXPECT_TRUE(on_run_event(app, platform::RunEvent::Reopen, {}).ok());
    fake.shell.run_pending();
    EXPECT_TRUE(test::started_captures().empty());
    // A reopen shows, unminimizes and focuses the main window, in that order.
    EXPECT_EQ(fake.shell.requests(),
              (std::vector<std::string>{"show_window main", "unminimize_window main", "focus_window main"}));
}

TEST_F(RunEventTest, ACaptureRequestWhileACaptureRunsIsRefusedAndChangesNothing) {
    // Raising the busy flag and setting a notice by hand stands for a capture in progress.
    app.state->busy = true;
    app.state->notice.with([](std::optional<Notice>& n) { n = Notice{"info", "Uploading the last one"}; });
    for (const char* word : {"full", "area"}) {
        Status refused = on_run_event(app, platform::RunEvent::Capture, word);
        ASSERT_FALSE(refused.ok()) << word;
        EXPECT_EQ(refused.error(), "A capture is already running.");
    }
    EXPECT_TRUE(test::started_captures().empty());
    EXPECT_TRUE(app.state->busy.load());
    // A refused request leaves both the flag and the notice as they were.
    EXPECT_EQ(app.state->notice.copy(), (std::optional<Notice>{Notice{"info", "Uploading the last one"}}));
    fake.shell.run_pending();
    EXPECT_TRUE(fake.shell.requests().empty());
}

}  // namespace
}  // namespace ruvo
