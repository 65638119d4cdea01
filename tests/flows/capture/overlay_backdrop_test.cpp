// The selection overlay on a desktop that shows the screen under a
// see-through overlay only as a picture its caller takes: the screenshot
// tool's picture of the monitor, taken before the overlay opens, goes with
// it; a tool that fails leaves it without one, and the video goes on.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "capture/selection.h"
#include "capture/video_flow.h"
#include "flows/capture/fixtures.h"
#include "flows/capture/harness.h"

namespace ruvo::test {
namespace {

struct BackdropCase {
    const char* what;
    Writes still;   // the tool's run for the picture
    bool pictured;  // whether the overlay gets the tool's picture
};

class OverlayBackdrop : public CaptureFlow, public ::testing::WithParamInterface<BackdropCase> {
protected:
    void SetUp() override {
        CaptureFlow::SetUp();
        // A main display at scale 2: 1440 x 900 logical points.
        shell.set_monitors({platform::Monitor{0, 0, 2880, 1800, 2.0}}, platform::Point{400, 300});
        shell.need_overlay_backdrops(true);
    }

    bool wait_for_selection() {
        return wait_until(
            [&] {
                return shell.window_exists(SELECT_WINDOW) &&
                       app->state->pending_selection.with([](auto& slot) { return slot.has_value(); });
            },
            "the selection overlay to open and wait for its answer");
    }
};

TEST_P(OverlayBackdrop, TheSelectionCarriesTheToolsPictureOfItsMonitor) {
    const auto& c = GetParam();
    Tools tools;
    tools.poster = c.still;
    write_tools(tools);
    start(CaptureMode::Video);
    ASSERT_TRUE(wait_for_selection());

    auto select = shell.last_built(SELECT_WINDOW);
    ASSERT_TRUE(select.has_value());
    EXPECT_EQ(select->backdrop, c.pictured ? make_png(SHOT_WIDTH, SHOT_HEIGHT) : Bytes{});
    // Taken of the whole monitor before the overlay was built; its file is gone.
    const auto shots = tool_log("screencapture");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].rfind("-x -t png -R 0,0,1440,900 " + tmp.string() + "/screen-ruvo-", 0), 0u) << shots[0];
    EXPECT_TRUE(temp_dir_files().empty());

    // The area chosen on it is recorded as ever (the poster from a tool
    // that works again); the indicator, opaque, needs no picture.
    write_tools(Tools{});
    selection_finished(*app, Area{100, 200, 300, 150});
    finish();
    const auto all = tool_log("screencapture");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].rfind("-x -t png -R 100,200,300,150 ", 0), 0u) << all[1];
    EXPECT_EQ(all[2].rfind("-x -v -V 7 -R 100,200,300,150 ", 0), 0u) << all[2];
    auto indicator = shell.last_built(RECORDING_WINDOW);
    ASSERT_TRUE(indicator.has_value());
    EXPECT_TRUE(indicator->backdrop.empty());
    EXPECT_TRUE(temp_dir_files().empty());
}

INSTANTIATE_TEST_SUITE_P(Tool, OverlayBackdrop,
                         ::testing::Values(BackdropCase{"writes the picture", Writes::Png, true},
                                           BackdropCase{"fails", Writes::Fails, false},
                                           BackdropCase{"writes nothing", Writes::Nothing, false}),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p != 0; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

}  // namespace
}  // namespace ruvo::test
