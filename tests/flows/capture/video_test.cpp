// Video: the selection overlay, the poster, the recording with its
// indicator, the conversion, and every way that can fail before sharing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "capture/selection.h"
#include "capture/video_flow.h"
#include "flows/capture/harness.h"

namespace ruvo::test {
namespace {

// Expected verbatim in two tests, so a change of wording must be made in both.
constexpr const char* SIGNED_OUT_VIDEO = "Sign in first. Videos are shared with a link, so they need an account.";

// Every test starts with one scale-2 display and a front application with pid 4242, whose
// reactivation the tests then check.
class Video : public CaptureFlow {
protected:
    void SetUp() override {
        CaptureFlow::SetUp();
        // A main display at scale 2: 1440 x 900 logical points.
        shell.set_monitors({platform::Monitor{0, 0, 2880, 1800, 2.0}}, platform::Point{400, 300});
        front_app.front = 4242;
    }

    // Waits for the selection overlay, then answers it as the page would.
    void choose(std::optional<Area> area) {
        ASSERT_TRUE(wait_for_selection());
        selection_finished(*app, area);
    }

    // Both the window and the filled pending_selection slot are awaited, because an answer that
    // arrives before the flow waits for it is dropped, as the late second answer below shows.
    bool wait_for_selection() {
        return wait_until(
            [&] {
                return shell.window_exists(SELECT_WINDOW) &&
                       app->state->pending_selection.with([](auto& slot) { return slot.has_value(); });
            },
            "the selection overlay to open and wait for its answer");
    }

    // Overlays gone, nothing waiting, nothing left in the temporary directory.
    void expect_clean_end() {
        EXPECT_EQ(shell.windows(), std::set<std::string>{"main"});
        EXPECT_FALSE(app->state->pending_selection.with([](auto& slot) { return slot.has_value(); }));
        EXPECT_FALSE(app->state->busy.load());
        EXPECT_FALSE(app->state->uploading.load());
        EXPECT_EQ(shell.count_events("state-changed"), 1u);
        EXPECT_EQ(shell.final_events(), 1);
        EXPECT_TRUE(temp_dir_files().empty());
    }
};

// Signed out, the whole pipeline still runs: a poster, a 7-second recording, and its conversion.
// The area passes through unchanged because the monitor's origin is 0.
TEST_F(Video, SignedOutRecordsConvertsThenDropsTheVideo) {
    start(CaptureMode::Video, CaptureSource::Window);
    ASSERT_TRUE(wait_for_selection());

    auto select = shell.window_options(SELECT_WINDOW);
    ASSERT_TRUE(select.has_value());
    EXPECT_EQ(select->page, "select.html");
    EXPECT_EQ(select->x, 0);
    EXPECT_EQ(select->y, 0);
    EXPECT_EQ(select->width, 1440);
    EXPECT_EQ(select->height, 900);
    EXPECT_TRUE(select->transparent);
    EXPECT_TRUE(select->focused);
    EXPECT_FALSE(select->decorations);
    EXPECT_FALSE(select->resizable);
    EXPECT_FALSE(select->shadow);
    EXPECT_TRUE(select->always_on_top);
    EXPECT_TRUE(select->all_workspaces);
    EXPECT_TRUE(select->accept_first_mouse);
    // The focus request follows the overlay from the capture thread.
    EXPECT_TRUE(wait_until([&] { return requested("focus_window select"); }, "the overlay's focus request"));
    EXPECT_TRUE(front_app.activated.empty());  // not before the area is chosen

    selection_finished(*app, Area{100, 200, 300, 150});
    finish();

    // The poster comes first as a PNG, then the recording as a MOV, both with the same area and
    // both in the temporary directory.
    const auto shots = tool_log("screencapture");
    ASSERT_EQ(shots.size(), 2u);
    const std::string prefix = tmp.string() + "/screen-ruvo-";
    // rfind(..., 0) == 0 is a starts-with check; the random tail of the file name is left
    // unchecked.
    EXPECT_EQ(shots[0].rfind("-x -t png -R 100,200,300,150 " + prefix, 0), 0u) << shots[0];
    EXPECT_EQ(shots[0].substr(shots[0].size() - 4), ".png");
    EXPECT_EQ(shots[1].rfind("-x -v -V 7 -R 100,200,300,150 " + prefix, 0), 0u) << shots[1];
    EXPECT_EQ(shots[1].substr(shots[1].size() - 4), ".mov");
    // The MOV path is the last space-separated word, which the converter's --source must match.
    const std::string mov = shots[1].substr(shots[1].rfind(' ') + 1);

    const auto converts = tool_log("avconvert");
    ASSERT_EQ(converts.size(), 1u);
    EXPECT_EQ(converts[0].rfind("--preset Preset1920x1080 --replace --source " + mov + " --output " + prefix, 0), 0u)
        << converts[0];
    EXPECT_EQ(converts[0].substr(converts[0].size() - 4), ".mp4");

    // The indicator sits below the area and leaves the focus where it was.
    auto indicator = shell.last_built(RECORDING_WINDOW);
    ASSERT_TRUE(indicator.has_value());
    EXPECT_EQ(indicator->page, "recording.html?seconds=7");
    EXPECT_EQ(indicator->x, 100);
    EXPECT_EQ(indicator->y, 360);
    EXPECT_EQ(indicator->width, 210);
    EXPECT_EQ(indicator->height, 36);
    EXPECT_FALSE(indicator->focused);
    EXPECT_FALSE(indicator->transparent);
    EXPECT_FALSE(indicator->decorations);
    EXPECT_TRUE(requested("raise_overlay select"));
    EXPECT_TRUE(requested("raise_overlay recording"));

    EXPECT_EQ(front_app.activated, std::vector<std::int64_t>{4242});
    EXPECT_EQ(notice(), (Notice{"info", SIGNED_OUT_VIDEO}));
    EXPECT_TRUE(main_shown());
    EXPECT_FALSE(shell.clipboard_image().has_value());
    expect_clean_end();
}

// An empty answer is a cancel: nothing is recorded and no notice is shown, but the front
// application is still reactivated.
TEST_F(Video, NoAreaIsACancelAndBringsTheFrontAppBack) {
    start(CaptureMode::Video, CaptureSource::Window);
    choose(std::nullopt);
    finish();

    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_TRUE(main_shown());
    EXPECT_EQ(front_app.activated, std::vector<std::int64_t>{4242});
    EXPECT_TRUE(tool_log("screencapture").empty());
    // A late second answer finds nobody waiting.
    selection_finished(*app, Area{1, 2, 3, 4});
    expect_clean_end();
}

// A 50 ms wait with no answer cancels the flow and destroys the overlay. Started from the tray,
// the cancel leaves the main window hidden.
TEST_F(Video, NoAnswerInTimeIsACancel) {
    start(CaptureMode::Video, CaptureSource::Tray, std::chrono::milliseconds(50));
    finish();

    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_FALSE(main_shown());
    EXPECT_TRUE(requested("destroy_window select"));
    EXPECT_TRUE(tool_log("screencapture").empty());
    expect_clean_end();
}

// With no monitors, the flow stops before any overlay is built and reports a problem.
TEST_F(Video, NoMonitorIsAProblem) {
    shell.set_monitors({}, platform::Point{0, 0});
    start(CaptureMode::Video);
    finish();

    EXPECT_EQ(notice(), (Notice{"problem", "Could not find the screen."}));
    EXPECT_TRUE(main_shown());
    EXPECT_EQ(front_app.activated, std::vector<std::int64_t>{4242});
    EXPECT_TRUE(shell.built_windows().size() == 1u);  // only main, from the set-up
    expect_clean_end();
}

// The shell's error text reaches the notice unchanged, and no raise is requested for an overlay
// that never existed.
TEST_F(Video, OverlayThatCannotBeBuiltIsAProblem) {
    shell.make_fail("build_window", "no display");
    start(CaptureMode::Video);
    finish();

    EXPECT_EQ(notice(), (Notice{"problem", "no display"}));
    EXPECT_TRUE(main_shown());
    EXPECT_EQ(front_app.activated, std::vector<std::int64_t>{4242});
    EXPECT_FALSE(requested("raise_overlay select"));
    expect_clean_end();
}

// The pointer at -100 lies on the left monitor, so the overlay covers that monitor. The area
// 100.5, 10.25, 300.5, 99.5 is rounded after adding -1280, giving -1180, 10, 301, 100.
TEST_F(Video, MonitorLeftOfTheMainDisplay) {
    shell.set_monitors({platform::Monitor{0, 0, 2880, 1800, 2.0}, platform::Monitor{-2560, 0, 2560, 1440, 2.0}},
                       platform::Point{-100, 100});
    start(CaptureMode::Video);
    ASSERT_TRUE(wait_for_selection());
    auto select = shell.window_options(SELECT_WINDOW);
    EXPECT_EQ(select->x, -1280);
    EXPECT_EQ(select->y, 0);
    EXPECT_EQ(select->width, 1280);
    EXPECT_EQ(select->height, 720);
    selection_finished(*app, Area{100.5, 10.25, 300.5, 99.5});
    finish();

    const auto shots = tool_log("screencapture");
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots[0].rfind("-x -t png -R -1180,10,301,100 ", 0), 0u) << shots[0];
}

// A Wayland desktop tells no client where the pointer is, and shows the
// selection on the monitor the user is on, not on the primary one asked for:
// the area, and the indicator beside it, are on the monitor it was shown on.
TEST_F(Video, AreaIsOnTheMonitorTheDesktopShowedTheSelectionOn) {
    // At scale 1 the second monitor starts at x = 1920, so the area's x of 100 becomes 2020. Below
    // the area would need 1300 + 100 + 56 = 1456, more than the monitor's 1440.
    const platform::Monitor primary{0, 0, 1920, 1080, 1.0}, second{1920, 0, 2560, 1440, 1.0};
    shell.set_monitors({primary, second}, platform::Point{0, 0});
    shell.make_fail("cursor_position", "the pointer's position is not known");
    shell.show_on_monitor(SELECT_WINDOW, second);
    start(CaptureMode::Video);
    ASSERT_TRUE(wait_for_selection());
    EXPECT_EQ(shell.window_options(SELECT_WINDOW)->x, 0);  // asked for on the primary monitor
    selection_finished(*app, Area{100, 1300, 300, 100});
    finish();

    const auto shots = tool_log("screencapture");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].rfind("-x -t png -R 2020,1300,300,100 ", 0), 0u) << shots[0];
    EXPECT_EQ(shots[1].rfind("-x -v -V 7 -R 2020,1300,300,100 ", 0), 0u) << shots[1];
    // No room below the area on the 1440-point monitor: above it.
    auto indicator = shell.last_built(RECORDING_WINDOW);
    ASSERT_TRUE(indicator.has_value());
    EXPECT_EQ(indicator->x, 2020);
    EXPECT_EQ(indicator->y, 1300 - 10 - 36);
}

// The pointer at 2000 would select the second monitor, but its position cannot be read, so the
// overlay goes to the first monitor.
TEST_F(Video, PointerThatCannotBeReadFallsBackToThePrimaryMonitor) {
    shell.set_monitors({platform::Monitor{0, 0, 1920, 1080, 1.0}, platform::Monitor{1920, 0, 2560, 1440, 1.0}},
                       platform::Point{2000, 100});
    shell.make_fail("cursor_position", "no pointer");
    start(CaptureMode::Video);
    ASSERT_TRUE(wait_for_selection());
    auto select = shell.window_options(SELECT_WINDOW);
    EXPECT_EQ(select->x, 0);
    EXPECT_EQ(select->width, 1920);
    selection_finished(*app, std::nullopt);
    finish();
    expect_clean_end();
}

// When this process itself is the front application, nothing is reactivated.
TEST_F(Video, ThisProgramInFrontIsNotBroughtBack) {
    front_app.front = static_cast<std::int64_t>(::getpid());
    start(CaptureMode::Video);
    choose(std::nullopt);
    finish();
    EXPECT_TRUE(front_app.activated.empty());
}

// Building fails only after the selection overlay exists, so just the indicator is lost; the
// missing indicator is not destroyed later and sharing goes ahead.
TEST_F(Video, RecordingGoesOnWithoutItsIndicator) {
    start(CaptureMode::Video);
    ASSERT_TRUE(wait_for_selection());
    shell.make_fail("build_window", "no display");
    selection_finished(*app, Area{100, 200, 300, 150});
    finish();

    EXPECT_EQ(tool_log("screencapture").size(), 2u);
    EXPECT_EQ(tool_log("avconvert").size(), 1u);
    EXPECT_FALSE(requested("destroy_window recording"));
    EXPECT_EQ(notice(), (Notice{"info", SIGNED_OUT_VIDEO}));
    expect_clean_end();
}

// Whatever the umask, no other local user can read the picture and the
// recordings while they lie in the shared temporary directory.
TEST_F(Video, TemporaryFilesAreTheUsersAlone) {
    // With umask 022, files would be created readable by others, so the 600 modes show that
    // permissions are set explicitly. The mask is restored once the flow has finished.
    const mode_t old_mask = ::umask(022);
    start(CaptureMode::Video);
    choose(Area{10, 20, 30, 40});
    finish();
    ::umask(old_mask);

    EXPECT_EQ(tool_log("screencapture-modes"), (std::vector<std::string>{"600", "600"}));  // poster, recording
    EXPECT_EQ(tool_log("avconvert-modes"), std::vector<std::string>{"600"});
    expect_clean_end();
}

// Across the table, the last three entries of tools set what the poster run, the recording run and
// the converter leave behind; the run counts record how far the flow got.
struct StepCase {
    const char* name;
    Tools tools;
    const char* problem;
    std::size_t screencapture_runs;
    std::size_t converter_runs;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// Each failure stops the later steps. A bad poster leaves one screencapture run and no conversion,
// and a bad recording leaves two runs and none.
const StepCase kStepCases[] = {
    {"NoPoster", {Writes::Png, Writes::Nothing, Writes::Mov, Writes::Mp4}, "The screen could not be read.", 1, 0},
    {"PosterWithZeroWidth", {Writes::Png, Writes::ZeroWidth, Writes::Mov, Writes::Mp4},
     "The screen could not be read.", 1, 0},
    {"RecordingFails", {Writes::Png, Writes::Png, Writes::Fails, Writes::Mp4}, "The recording could not be made.", 2,
     0},
    {"RecordingLeavesNoFile", {Writes::Png, Writes::Png, Writes::Nothing, Writes::Mp4},
     "The recording could not be made.", 2, 0},
    {"ConverterFails", {Writes::Png, Writes::Png, Writes::Mov, Writes::Fails},
     "The recording could not be prepared for sharing.", 2, 1},
    {"ConvertedFileIsNoMp4", {Writes::Png, Writes::Png, Writes::Mov, Writes::Garbage},
     "The recording could not be read.", 2, 1},
};

// Uses the Video fixture's set-up with the table's parameters.
class VideoSteps : public Video, public ::testing::WithParamInterface<StepCase> {};

TEST_P(VideoSteps, FailureIsAProblemAndLeavesNoFile) {
    const StepCase& c = GetParam();
    write_tools(c.tools);
    start(CaptureMode::Video);
    choose(Area{10, 20, 30, 40});
    finish();

    EXPECT_EQ(notice(), (Notice{"problem", c.problem}));
    EXPECT_TRUE(main_shown());
    EXPECT_EQ(tool_log("screencapture").size(), c.screencapture_runs);
    EXPECT_EQ(tool_log("avconvert").size(), c.converter_runs);
    expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Table, VideoSteps, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Video, ConverterThatCannotStartIsAProblem) {
    // A converter path that cannot be started gives the same message as a converter that fails.
    app->settings.avconvert_path = (bin / "no-such-converter").string();
    start(CaptureMode::Video);
    choose(Area{10, 20, 30, 40});
    finish();
    EXPECT_EQ(notice(), (Notice{"problem", "The recording could not be prepared for sharing."}));
    expect_clean_end();
}

}  // namespace
}  // namespace ruvo::test
