// Launches of the program while it runs: a capture request starts that capture
// as its shortcut would; a reopen only brings the main window forward.
#include <gtest/gtest.h>

#include "app/run.h"
#include "fixture.h"

namespace ruvo {
namespace {

using Started = std::vector<std::pair<CaptureMode, CaptureSource>>;

class RunEventTest : public test::AppFixture {};

TEST_F(RunEventTest, ACaptureRequestStartsThatCaptureAsItsShortcutDoes) {
    for (const char* word : {"area", "full", "video", "annotate"}) {
        on_run_event(app, platform::RunEvent::Capture, word);
    }
    EXPECT_EQ(test::started_captures(), (Started{{CaptureMode::Area, CaptureSource::Shortcut},
                                                 {CaptureMode::Full, CaptureSource::Shortcut},
                                                 {CaptureMode::Video, CaptureSource::Shortcut},
                                                 {CaptureMode::Annotate, CaptureSource::Shortcut}}));
    fake.shell.run_pending();
    EXPECT_TRUE(fake.shell.requests().empty()) << "a capture request showed a window";
}

TEST_F(RunEventTest, AnUnknownKindOrAReopenStartsNoCapture) {
    platform::WindowOptions main_window;
    main_window.label = "main";
    ASSERT_TRUE(fake.shell.build_window(main_window));
    fake.shell.clear_requests();
    for (const char* word : {"", "Full", "screen"}) on_run_event(app, platform::RunEvent::Capture, word);
    on_run_event(app, platform::RunEvent::Reopen, {});
    fake.shell.run_pending();
    EXPECT_TRUE(test::started_captures().empty());
    EXPECT_EQ(fake.shell.requests(),
              (std::vector<std::string>{"show_window main", "unminimize_window main", "focus_window main"}));
}

}  // namespace
}  // namespace ruvo
