/*
 * Tests take_screenshot, format_screen_rect and run_screencapture_region against shell scripts
 * that stand in for the screenshot tool. The scripts live in a ScratchDir that is also TMPDIR, so
 * the fresh PNG path the code picks lands where capture_files can check it is gone afterwards.
 * Each script writes its arguments to args and then does what the case asks with its last
 * argument. The checks cover the outcome kind, text and capture bytes, the argument order, and the
 * permission gate on the fake platform's screen.
 */
#include "capture/screenshot.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/fake/fake_platform.h"
#include "support/png.h"
#include "unit/capture_shots/scratch_dir.h"
#include "unit/support_png/png_fixture.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;
using Kind = ScreenshotOutcome::Kind;

// Each fake tool records its arguments, one a line, in `args` beside it, then
// does what the case says with the output path, its last argument, in $last.
class TakeScreenshot : public test::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        // ScratchDir::SetUp runs first, so dir exists and is TMPDIR before files are written.
        fixture = test::make_rgb_png(5, 3);
        write_file(dir / "fixture.png", fixture);
        std::vector<std::uint8_t> zero_width = fixture;
        // In the PNG layout the width is bytes 16 to 19, after the 8-byte signature and the IHDR
        // length and type, so this copy claims width 0.
        zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
        write_file(dir / "zero-width.png", zero_width);
    }

    App make_app(const std::string& tool) {
        Settings settings;
        // The app runs the script at this path in place of the screenshot tool.
        settings.screencapture_path = tool;
        return App(fake.platform(), settings);
    }

    std::string tool(const std::string& action) {
        // Every call rewrites the same screencapture script and args file, so each case sees only
        // its own arguments.
        return make_tool("screencapture", "printf '%s\\n' \"$@\" > '" + (dir / "args").string() +
                                              "'\nfor last; do :; done\n" + action);
    }

    // Single quotes keep the path one shell word.
    std::string fixture_path(const char* name) const { return "'" + (dir / name).string() + "'"; }

    platform::FakePlatform fake;
    std::vector<std::uint8_t> fixture;
};

TEST_F(TakeScreenshot, PassesTheToolsOptionsAndAFreshPngPath) {
    // The path must be in the scratch folder, named screen-ruvo- plus 36 hex digits and dashes, as
    // a UUID is written, then .png.
    const std::regex png_path(dir.string() + "/screen-ruvo-[0-9a-f-]{36}\\.png");
    for (bool whole_screen : {true, false}) {
        App app = make_app(tool("cp " + fixture_path("fixture.png") + " \"$last\""));
        ASSERT_EQ(take_screenshot(app, whole_screen).kind, Kind::Taken);
        const auto args = read_lines(dir / "args");
        ASSERT_EQ(args.size(), 5u);
        EXPECT_EQ(args[0], "-x");
        EXPECT_EQ(args[1], "-t");
        EXPECT_EQ(args[2], "png");
        // Only the fourth argument depends on the mode: -m for the whole screen, -i for an area.
        EXPECT_EQ(args[3], whole_screen ? "-m" : "-i");
        EXPECT_TRUE(std::regex_match(args[4], png_path)) << args[4];
    }
}

TEST_F(TakeScreenshot, OutcomeByWhatTheToolLeft) {
    struct Case {
        const char* name;
        std::string action;  // empty: the tool does not exist
        bool whole_screen;
        Kind kind;
        std::string text;
    };
    const std::string copy = "cp " + fixture_path("fixture.png") + " \"$last\"";
    // The file decides, not the exit status: a readable picture is taken even after exit 3. No
    // file is a cancel for an area but a failure for the whole screen. 24 bytes reach the end of
    // the height field and suffice; 23 do not.
    const Case cases[] = {
        {"a picture", copy, false, Kind::Taken, ""},
        {"a picture and a failing exit status", copy + "; exit 3", true, Kind::Taken, ""},
        {"the header alone", "head -c 24 " + fixture_path("fixture.png") + " > \"$last\"", true, Kind::Taken, ""},
        {"no file from the area selection", "exit 1", false, Kind::Cancelled, ""},
        {"no file from the whole screen", "exit 0", true, Kind::Failed, "The screenshot could not be taken."},
        {"23 bytes", "head -c 23 " + fixture_path("fixture.png") + " > \"$last\"", false, Kind::Failed,
         "The screenshot could not be read."},
        {"zero width", "cp " + fixture_path("zero-width.png") + " \"$last\"", true, Kind::Failed,
         "The screenshot could not be read."},
        {"not a picture", "echo 'no picture here, only words and more words' > \"$last\"", false, Kind::Failed,
         "The screenshot could not be read."},
        {"no tool", "", true, Kind::Failed, "Could not start the screenshot tool: No such file or directory"},
        {"no tool for an area", "", false, Kind::Failed,
         "Could not start the screenshot tool: No such file or directory"},
    };
    for (const auto& c : cases) {
        // An empty action names a path with no file, so starting the tool fails.
        App app = make_app(c.action.empty() ? (dir / "missing-tool").string() : tool(c.action));
        ScreenshotOutcome outcome = take_screenshot(app, c.whole_screen);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
        // The temporary file is gone on every path.
        EXPECT_TRUE(capture_files().empty()) << c.name;
        if (c.kind == Kind::Taken) {
            // The capture holds exactly the bytes the tool wrote: the whole fixture, or its first
            // 24 bytes.
            const std::size_t expected = c.action.find("head -c 24") == std::string::npos ? fixture.size() : 24;
            EXPECT_EQ(outcome.capture.png, std::vector<std::uint8_t>(fixture.begin(), fixture.begin() + expected))
                << c.name;
            EXPECT_EQ(outcome.capture.width, 5u) << c.name;
            EXPECT_EQ(outcome.capture.height, 3u) << c.name;
        }
    }
}

TEST_F(TakeScreenshot, WithoutPermissionTheToolIsNotRun) {
    // The fake platform reports screen permission as not granted.
    fake.screen.granted = false;
    App app = make_app(tool("cp " + fixture_path("fixture.png") + " \"$last\""));
    for (bool whole_screen : {true, false}) {
        EXPECT_EQ(take_screenshot(app, whole_screen).kind, Kind::NoPermission);
    }
    EXPECT_EQ(fake.screen.requests, 2);  // asked once per call
    // No args file means the tool never started.
    EXPECT_FALSE(fs::exists(dir / "args"));
    EXPECT_TRUE(capture_files().empty());
}

// ---- a fixed rectangle -------------------------------------------------------------

TEST(ScreenRectText, ShortestRoundTripNumbers) {
    struct Case {
        ScreenRect rect;
        const char* text;
    };
    // Each number uses the shortest digits that read back to the same double, with no exponent:
    // 1/3 needs 16 digits, 1e21 is written out in full and 1e-7 as 0.0000001.
    const Case cases[] = {
        {{12, 34, 560, 420}, "12,34,560,420"},
        {{12.5, 0, 0.1, 1e-3}, "12.5,0,0.1,0.001"},
        {{-1180, -0.5, 1920, 1080}, "-1180,-0.5,1920,1080"},
        {{1.0 / 3, 2560, 123456789, 7}, "0.3333333333333333,2560,123456789,7"},
        // Plain decimals, never an exponent, however large or small.
        {{1e5, -1e5, 2.5e6, 0.5}, "100000,-100000,2500000,0.5"},
        {{1e21, 1e-7, -0.000125, 123456789012}, "1000000000000000000000,0.0000001,-0.000125,123456789012"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_screen_rect(c.rect), c.text);
}

class RegionRun : public test::ScratchDir {
protected:
    App make_app(const std::string& tool) {
        Settings settings;
        settings.screencapture_path = tool;
        return App(fake.platform(), settings);
    }
    platform::FakePlatform fake;
};

TEST_F(RegionRun, ArgumentsInOrderAndStdinFromTheNullDevice) {
    // /proc/$$/fd/0 resolves the script's standard input, which must be the null device.
    const std::string tool = make_tool("screencapture", "printf '%s\\n' \"$@\" > '" + (dir / "args").string() +
                                                            "'\nreadlink /proc/$$/fd/0 > '" + (dir / "stdin").string() +
                                                            "'");
    App app = make_app(tool);
    // The space in the name checks the path reaches the tool as a single argument.
    const fs::path out = dir / "out file.png";
    EXPECT_TRUE(run_screencapture_region(app, {"-t", "png"}, {12, 34, 560, 420}, out));
    // Order: -x, the caller's options, -R with the rectangle text, then the output path.
    EXPECT_EQ(read_lines(dir / "args"),
              (std::vector<std::string>{"-x", "-t", "png", "-R", "12,34,560,420", out.string()}));
    EXPECT_EQ(read_text(dir / "stdin"), "/dev/null\n");

    // Negative and fractional values go through the same text, with 300.5 kept as written.
    EXPECT_TRUE(run_screencapture_region(app, {"-v", "-V", "7"}, {-1180, 0, 300.5, 150}, out));
    EXPECT_EQ(read_lines(dir / "args"),
              (std::vector<std::string>{"-x", "-v", "-V", "7", "-R", "-1180,0,300.5,150", out.string()}));
}

TEST_F(RegionRun, TrueOnlyForExitCodeZero) {
    struct Case {
        const char* body;  // null: no tool
        bool ok;
    };
    // Only exit 0 is true; a nonzero code, death by SIGKILL and a missing tool are all false.
    const Case cases[] = {{"exit 0", true}, {"exit 1", false}, {"exit 255", false}, {"kill -KILL $$", false},
                          {nullptr, false}};
    for (const auto& c : cases) {
        App app = make_app(c.body ? make_tool("screencapture", c.body) : (dir / "missing").string());
        EXPECT_EQ(run_screencapture_region(app, {"-t", "png"}, {0, 0, 10, 10}, dir / "x.png"), c.ok)
            << (c.body ? c.body : "missing tool");
    }
}

}  // namespace
}  // namespace ruvo
