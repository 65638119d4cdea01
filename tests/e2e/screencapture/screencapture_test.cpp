// The screenshot tool stand-in on a private X server: stills of the main
// monitor and of a rectangle, the interactive selection driven by xdotool,
// and a short recording converted by the avconvert stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "capture/mp4_reader.h"
#include "capture/temp_files.h"
#include "e2e/screencapture/x_screen.h"
#include "e2e/screencapture/xvfb_display.h"
#include "support/png.h"
#include "support/xsettings_table.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

// The checks compare exact RGB values and ignore alpha, so these colours only need to differ from
// each other; a pixel that is neither colour counts as wrong.
constexpr Rgb kBackground = {0xC0, 0x20, 0x30};
constexpr Rgb kPanel = {0x10, 0xB0, 0x40};
// The panel window, in pixels of the 1280 x 800 screen.
constexpr int kPanelX = 100, kPanelY = 50, kPanelW = 200, kPanelH = 120;

// Each test gets its own 1280 x 800 virtual X server, an "out" folder inside that server's
// directory, and a screen painted with the background and one panel.
class Screencapture : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb = std::make_unique<test::XvfbDisplay>(1280, 800);
        // An empty display name means the server did not start, and error then says why; a fatal
        // failure here makes gtest skip the test body.
        ASSERT_FALSE(xvfb->display().empty()) << xvfb->error;
        out_dir = xvfb->dir / "out";
        fs::create_directories(out_dir);
        // Its ASSERT only returns from paint_screen, but gtest still sees the fatal failure once
        // SetUp returns and skips the body.
        paint_screen();
    }
    void TearDown() override {
        // The screen was opened on the server's display, so it is released before the server.
        screen.reset();
        xvfb.reset();
    }

    void paint_screen() {
        screen = std::make_unique<test::XScreen>(xvfb->display());
        ASSERT_TRUE(screen->ok());
        screen->set_background(kBackground);
        screen->add_panel(kPanelX, kPanelY, kPanelW, kPanelH, kPanel);
    }

    // Starts the tool under test without searching PATH and gives whatever test::wait_for reports
    // for it with the limit 30; nullopt when the process could not start.
    std::optional<ExitStatus> run_tool(const std::vector<std::string>& args) {
        auto pid = start_process(SCREENCAPTURE_TOOL, args);
        if (!pid) return std::nullopt;
        return test::wait_for(*pid, 30);
    }

    // Uses EXPECT rather than ASSERT so it can return a value; on failure it returns an empty
    // image, whose zero sizes the callers' ASSERT_EQ on width and height then catch.
    RgbaImage read_png(const fs::path& path) {
        auto bytes = read_temp_file(path);
        EXPECT_TRUE(bytes) << path << ": " << (bytes ? "" : bytes.error());
        if (!bytes) return {};
        auto image = decode_png_rgba(*bytes);
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : RgbaImage{};
    }

    // Row-major RGBA, 4 bytes a pixel, no bounds check, so px and py must lie inside the image.
    // For example, pixel (9,9) of a 40-wide image starts at byte (9*40+9)*4 = 1476. Widening py to
    // size_t keeps the product from overflowing 32 bits.
    static Rgb at(const RgbaImage& image, std::uint32_t px, std::uint32_t py) {
        const std::uint8_t* p = image.rgba.data() + (std::size_t{py} * image.width + px) * 4;
        return {p[0], p[1], p[2]};
    }

    // Every pixel of the picture against the painted screen, whose pixel
    // (ox + px, oy + py) it should show.
    void expect_screen_content(const RgbaImage& image, int ox, int oy) {
        // Counts every wrong pixel but, through the && short circuit, reports only the first
        // three, so a shifted picture does not flood the log; the total shows in the final check.
        int wrong = 0;
        for (std::uint32_t py = 0; py < image.height; ++py)
            for (std::uint32_t px = 0; px < image.width; ++px) {
                const int sx = ox + static_cast<int>(px), sy = oy + static_cast<int>(py);
                // The panel covers screen x 100 to 299 and y 50 to 169, with half-open bounds;
                // with offset (90,40), picture pixel (10,10) is screen (100,50), the panel's first
                // pixel.
                const bool in_panel = sx >= kPanelX && sx < kPanelX + kPanelW && sy >= kPanelY && sy < kPanelY + kPanelH;
                if (at(image, px, py) != (in_panel ? kPanel : kBackground) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << px << "," << py << " (screen " << sx << "," << sy << ")";
            }
        EXPECT_EQ(wrong, 0);
    }

    // The selection overlay is a top-level window named "screencapture".
    bool overlay_shown() { return screen->window_shown("screencapture"); }

    // Starts an interactive selection and waits until its overlay is up.
    int start_selection(const fs::path& output) {
        // Starts the selection without waiting for it, so the test can drive the overlay with
        // xdotool and then wait for the pid itself.
        auto pid = start_process(SCREENCAPTURE_TOOL, {"-x", "-t", "png", "-i", output.string()});
        EXPECT_TRUE(pid) << pid.error();
        if (!pid) return -1;
        // Polls every 10 ms, at most 500 times, so it gives up after about five seconds.
        for (int i = 0; i < 500 && !overlay_shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(overlay_shown());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its pointer and keyboard grab
        // A pid of -1 on failure lets callers stop with ASSERT_GT(pid, 0).
        return *pid;
    }

    // Runs xdotool from PATH. Its ASSERTs end only this helper, not the calling test, which goes
    // on and usually fails at its next wait.
    void xdotool(const std::vector<std::string>& args) {
        ProcessOptions search;
        search.search_path = true;
        auto status = run_process("xdotool", args, search);
        ASSERT_TRUE(status) << status.error();
        ASSERT_TRUE(status->success());
    }

    std::unique_ptr<test::XvfbDisplay> xvfb;
    std::unique_ptr<test::XScreen> screen;
    fs::path out_dir;
};

TEST_F(Screencapture, MainMonitorIsTheWholeScreen) {
    const fs::path out = out_dir / "main.png";
    // With one 1280 x 800 screen, the main monitor is the whole screen, so the picture must match
    // the painted screen at offset 0,0.
    auto status = run_tool({"-x", "-t", "png", "-m", out.string()});
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
    const RgbaImage image = read_png(out);
    ASSERT_EQ(image.width, 1280u);
    ASSERT_EQ(image.height, 800u);
    expect_screen_content(image, 0, 0);
}

// The session the starting program names is the one the tool takes, also
// where the environment names a Wayland display (which here opens nothing):
// on the command line, or handed down in RUVO_SESSION.
TEST_F(Screencapture, TheNamedSessionWinsOverTheEnvironment) {
    ::setenv("WAYLAND_DISPLAY", "ruvo-no-such-wayland", 1);
    // written stands for both a zero exit and an output file; WAYLAND_DISPLAY names a display that
    // no server offers.
    struct Case {
        const char* what;
        const char* handed_down;  // RUVO_SESSION, or unset
        std::vector<std::string> session_args;
        bool written;
    } cases[] = {
        {"told nothing: the environment's Wayland display", nullptr, {}, false},
        {"--session x11", nullptr, {"--session", "x11"}, true},
        {"RUVO_SESSION=x11", "x11", {}, true},
        {"--session wayland over RUVO_SESSION=x11", "x11", {"--session", "wayland"}, false},
    };
    // Each case writes its own numbered file, so a file from an earlier case can never satisfy the
    // exists check.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.handed_down != nullptr) {
            ::setenv("RUVO_SESSION", c.handed_down, 1);
        } else {
            ::unsetenv("RUVO_SESSION");
        }
        const fs::path out = out_dir / ("told-" + std::to_string(n++) + ".png");
        std::vector<std::string> args = c.session_args;
        // The session options come first and the output path last, after -x and -m.
        for (const char* arg : {"-x", "-m"}) args.push_back(arg);
        args.push_back(out.string());
        auto status = run_tool(args);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->success(), c.written);
        EXPECT_EQ(fs::exists(out), c.written);
        if (c.written) expect_screen_content(read_png(out), 0, 0);
    }
    ::unsetenv("RUVO_SESSION");
    ::unsetenv("WAYLAND_DISPLAY");
}

TEST_F(Screencapture, RectangleAcrossThePanelEdge) {
    const fs::path out = out_dir / "rect.png";
    // The 40 x 30 rectangle at 90,40 covers screen x 90 to 129 and y 40 to 69, so picture pixel
    // (9,9) is screen (99,49), still background, and (10,10) is screen (100,50), the panel.
    auto status = run_tool({"-x", "-t", "png", "-R", "90,40,40,30", out.string()});
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
    const RgbaImage image = read_png(out);
    ASSERT_EQ(image.width, 40u);
    ASSERT_EQ(image.height, 30u);
    EXPECT_EQ(at(image, 9, 9), kBackground);
    EXPECT_EQ(at(image, 10, 10), kPanel);
    expect_screen_content(image, 90, 40);
}

// Pictures of the screen are the user's alone: a file the tool makes itself,
// and one the program made beforehand, which the tool writes into.
TEST_F(Screencapture, OutputIsTheUsersAlone) {
    // With umask 022 a plainly created file would be readable by group and others, so finding
    // exactly 0600 shows that the tool sets the mode itself. The old mask is restored before any
    // ASSERT can end the test.
    const mode_t old_mask = ::umask(022);
    const fs::path fresh = out_dir / "fresh.png";
    const fs::path prepared = out_dir / "prepared.png";
    // The prepared file already exists, so the second run writes into it instead of creating it.
    const Status created = create_temp_file(prepared);
    auto first = run_tool({"-x", "-t", "png", "-R", "0,0,40,30", fresh.string()});
    auto second = run_tool({"-x", "-t", "png", "-R", "0,0,40,30", prepared.string()});
    ::umask(old_mask);
    ASSERT_TRUE(created) << created.error();
    for (const auto& [status, path] : {std::pair{first, fresh}, std::pair{second, prepared}}) {
        ASSERT_TRUE(status && status->success()) << path;
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write) << path;
        EXPECT_EQ(read_png(path).width, 40u) << path;
    }
}

TEST_F(Screencapture, RectangleCutAtTheScreenEdge) {
    const fs::path out = out_dir / "edge.png";
    // The 100 x 50 rectangle at 1200,780 runs past the 1280 x 800 screen; only 1280-1200 = 80 by
    // 800-780 = 20 pixels remain.
    auto status = run_tool({"-x", "-t", "png", "-R", "1200,780,100,50", out.string()});
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
    const RgbaImage image = read_png(out);
    EXPECT_EQ(image.width, 80u);
    EXPECT_EQ(image.height, 20u);
}

TEST_F(Screencapture, FailuresExitNonZeroWithoutAFile) {
    const std::vector<std::vector<std::string>> cases = {
        {"-x", "-t", "png", "-R", "2000,2000,10,10"},  // off the screen
        {"-x", "-t", "png", "-R", "1,2,3"},            // not a rectangle
        {"-x", "-t", "jpg", "-m"},                     // a format it does not write
        {"-x", "-q", "-m"},                            // an unknown option
    };
    for (const auto& args : cases) {
        // Every case shares one output path, so each must leave no file behind for the next check
        // to pass.
        const fs::path out = out_dir / "never.png";
        auto with_output = args;
        with_output.push_back(out.string());
        auto status = run_tool(with_output);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited && status->code != 0) << args[3];
        EXPECT_FALSE(fs::exists(out)) << args[3];
    }
    // An output folder that does not exist.
    auto status = run_tool({"-x", "-m", (out_dir / "missing" / "x.png").string()});
    ASSERT_TRUE(status);
    // A missing output folder must give exit code 1 exactly, not just any failure.
    EXPECT_EQ(status->code, 1);
}

TEST_F(Screencapture, DraggedAreaBecomesThePicture) {
    // At scale 2 the overlay works in points, the picture stays in pixels.
    for (const char* scale : {"1", "2"}) {
        setenv("GDK_SCALE", scale, 1);
        const fs::path out = out_dir / (std::string("drag") + scale + ".png");
        const int pid = start_selection(out);
        ASSERT_GT(pid, 0);
        // Pressed at 250,150, moved past it to 300,200, then released at 90,40. Only the press and
        // release points set the area, so the 300,200 detour does not widen it: 250-90 = 160 and
        // 150-40 = 110.
        xdotool({"mousemove", "250", "150", "mousedown", "1", "mousemove", "300", "200", "mousemove", "90", "40",
                 "mouseup", "1"});
        auto status = test::wait_for(pid, 20);
        ASSERT_TRUE(status) << "scale " << scale;
        EXPECT_TRUE(status->success()) << "scale " << scale;
        // Dragged up and to the left: the area is 90,40 to 250,150. The overlay's
        // veil is not in it: the picture was taken before the overlay showed.
        const RgbaImage image = read_png(out);
        ASSERT_EQ(image.width, 160u) << "scale " << scale;
        ASSERT_EQ(image.height, 110u) << "scale " << scale;
        expect_screen_content(image, 90, 40);
    }
    unsetenv("GDK_SCALE");
}

// At scale 2 the points 45,20,20,15 are the pixels 90,40,40,30, the same area as
// RectangleAcrossThePanelEdge.
TEST_F(Screencapture, RectangleInLogicalPointsAtScale2) {
    setenv("GDK_SCALE", "2", 1);
    const fs::path out = out_dir / "scaled.png";
    auto status = run_tool({"-x", "-t", "png", "-R", "45,20,20,15", out.string()});
    // Unset before the assertions, so a failing ASSERT cannot leave the scale set for later tests.
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
    const RgbaImage image = read_png(out);
    ASSERT_EQ(image.width, 40u);
    ASSERT_EQ(image.height, 30u);
    expect_screen_content(image, 90, 40);
}

// A copy of the light tool alone in a folder of its own: whatever it would
// hand to the full tool fails there, so a picture it writes is its own.
fs::path lone_light_tool(const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path copy = dir / "screencapture";
    // overwrite_existing lets the copy be made again into the same folder without failing.
    fs::copy_file(SCREENCAPTURE_TOOL, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// Like run_tool, but for any binary, and with stderr thrown away: the lone light tool prints
// messages when it cannot hand over.
std::optional<ExitStatus> run_quietly(const fs::path& tool, const std::vector<std::string>& args) {
    ProcessOptions quiet;
    quiet.err = Stdio::Null;
    auto pid = start_process(tool.string(), args, quiet);
    if (!pid) return std::nullopt;
    return test::wait_for(*pid, 30);
}

// X11 stills are taken without the toolkit; they must be the very pictures
// the GTK tool takes, at GDK's scale from GDK_SCALE or the desktop's
// settings manager.
TEST_F(Screencapture, StillsWithoutTheToolkitMatchTheFullTool) {
    const fs::path light = lone_light_tool(xvfb->dir / "lone");
    // A settings-manager table that sets Gdk/WindowScalingFactor to 2, published on the screen for
    // the cases that point at it.
    const std::string scale_2 = test::xsettings_table({test::integer_setting("Gdk/WindowScalingFactor", 2)});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* gdk_scale;      // unset when null
        const std::string* xsettings;  // no settings manager when null
        std::uint32_t width, height;
    } cases[] = {
        {"the whole screen", {}, nullptr, nullptr, 1280, 800},
        {"the main monitor", {"-m"}, nullptr, nullptr, 1280, 800},
        {"the main monitor at the desktop's scale 2", {"-m"}, nullptr, &scale_2, 1280, 800},
        {"a rectangle", {"-R", "90,40,40,30"}, nullptr, nullptr, 40, 30},
        {"a rectangle at GDK_SCALE=2", {"-R", "45,20,20,15"}, "2", nullptr, 40, 30},
        {"a rectangle at the desktop's scale 2", {"-R", "45,20,20,15"}, nullptr, &scale_2, 40, 30},
        {"GDK_SCALE before the desktop's scale", {"-R", "45,20,20,15"}, "1", &scale_2, 20, 15},
        {"GDK_SCALE that is no number counts as 1", {"-R", "45,20,20,15"}, "big", nullptr, 20, 15},
        {"half points at scale 2", {"-R", "45.3,20.6,20.2,15.4"}, nullptr, &scale_2, 40, 31},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.gdk_scale != nullptr) {
            ::setenv("GDK_SCALE", c.gdk_scale, 1);
        } else {
            ::unsetenv("GDK_SCALE");
        }
        if (c.xsettings != nullptr) {
            screen->publish_xsettings(*c.xsettings);
        } else {
            screen->withdraw_xsettings();
        }
        const std::string stem = "still-" + std::to_string(n++);
        const fs::path ours = out_dir / (stem + "-light.png"), full = out_dir / (stem + "-full.png");
        auto args = c.args;
        // The shared flags go in front, so each case's own arguments stay in the middle and the
        // output path comes last.
        args.insert(args.begin(), {"-x", "-t", "png"});
        auto light_args = args, full_args = args;
        light_args.push_back(ours.string());
        full_args.push_back(full.string());
        const auto light_status = run_quietly(light, light_args);
        // Both tools run under the same environment and the same published settings, and their
        // pixels are then compared byte for byte, not just their sizes.
        const auto full_status = run_quietly(SCREENCAPTURE_DESKTOP_TOOL, full_args);
        ASSERT_TRUE(light_status && light_status->success());
        ASSERT_TRUE(full_status && full_status->success());
        const RgbaImage a = read_png(ours), b = read_png(full);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.rgba == b.rgba);
    }
    ::unsetenv("GDK_SCALE");
    screen->withdraw_xsettings();
}

// What the light tool cannot vouch for (a settings table it cannot read), the
// interactive selection and recordings are the full tool's: alone, the light
// tool fails cleanly; beside the full tool, they work.
TEST_F(Screencapture, WhatTheLightToolCannotDoGoesToTheFullTool) {
    const fs::path light = lone_light_tool(xvfb->dir / "lone");
    // A published value that cannot be parsed as a settings table.
    screen->publish_xsettings("\x05 not a settings table");
    const std::vector<std::vector<std::string>> handed_over = {
        {"-x", "-t", "png", "-R", "0,0,40,30"},
        {"-x", "-t", "png", "-i"},
        {"-x", "-v", "-V", "1", "-R", "0,0,40,30"},
    };
    for (const auto& args : handed_over) {
        // A label for failure messages only: the last argument, then the one before it.
        const std::string what = args.back() + " " + args[args.size() - 2];
        const fs::path out = out_dir / "never.png";
        auto with_output = args;
        with_output.push_back(out.string());
        const auto status = run_quietly(light, with_output);
        ASSERT_TRUE(status) << what;
        // The copy sits alone in its folder, so handing over cannot succeed; it must end with code
        // 1 and write nothing.
        EXPECT_TRUE(status->exited && status->code == 1) << what;
        EXPECT_FALSE(fs::exists(out)) << what;
    }
    // GDK reads no scale from that table either: one pixel per point.
    const fs::path out = out_dir / "handed.png";
    // The tool in its own place, with the same unreadable table still published: a 40 x 30 picture
    // of 90,40 shows it took one pixel per point.
    auto status = run_tool({"-x", "-t", "png", "-R", "90,40,40,30", out.string()});
    ASSERT_TRUE(status && status->success());
    const RgbaImage image = read_png(out);
    ASSERT_EQ(image.width, 40u);
    ASSERT_EQ(image.height, 30u);
    expect_screen_content(image, 90, 40);
}

TEST_F(Screencapture, ClickWithoutDragWaitsForARealOne) {
    const fs::path out = out_dir / "click.png";
    const int pid = start_selection(out);
    ASSERT_GT(pid, 0);
    // A click without movement must not end the selection; 300 ms later the overlay is still up.
    xdotool({"mousemove", "400", "400", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(overlay_shown());
    // A real drag from 400,400 to 410,405 gives a 10 x 5 picture.
    xdotool({"mousemove", "400", "400", "mousedown", "1", "mousemove", "410", "405", "mouseup", "1"});
    auto status = test::wait_for(pid, 20);
    ASSERT_TRUE(status);
    const RgbaImage image = read_png(out);
    EXPECT_EQ(image.width, 10u);
    EXPECT_EQ(image.height, 5u);
}

TEST_F(Screencapture, EscapeOrAnotherButtonCancelsWithoutAFile) {
    // In turn: Escape at once, Escape in the middle of a drag with button 1 still held, and a
    // click of button 3.
    const std::vector<std::vector<std::string>> endings = {
        {"key", "Escape"},
        {"mousemove", "200", "200", "mousedown", "1", "mousemove", "300", "300", "key", "Escape"},
        {"mousemove", "200", "200", "click", "3"},
    };
    for (const auto& ending : endings) {
        const fs::path out = out_dir / "cancelled.png";
        const int pid = start_selection(out);
        ASSERT_GT(pid, 0);
        xdotool(ending);
        auto status = test::wait_for(pid, 20);
        // After Escape mid-drag, button 1 is still down in the X server; it is released once the
        // tool has ended, so the next selection starts with no button held.
        if (ending.back() == "Escape" && ending.size() > 2) xdotool({"mouseup", "1"});
        ASSERT_TRUE(status) << ending.back();
        EXPECT_TRUE(status->success()) << ending.back();  // like the system tool: 0, no file
        EXPECT_FALSE(fs::exists(out)) << ending.back();
        EXPECT_FALSE(overlay_shown());
    }
}

// The full tool runs in the light one's place: the same process, and the
// command line as the caller wrote it, so whoever waits for it, signals it or
// looks for it among the processes still finds it.
TEST_F(Screencapture, HandedOverToolKeepsItsProcessAndCommandLine) {
    const fs::path out = out_dir / "kept.png";
    const int pid = start_selection(out);
    ASSERT_GT(pid, 0);
    // /proc/PID/cmdline holds the arguments as NUL-terminated strings. It is read while the
    // overlay is up, after the handover.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    xdotool({"key", "Escape"});
    auto status = test::wait_for(pid, 20);
    // Adding the char '\0' puts a real NUL into the string, matching the kernel's separators, with
    // one after the last argument too.
    const std::string expected = std::string(SCREENCAPTURE_TOOL) + '\0' + "-x" + '\0' + "-t" + '\0' + "png" + '\0' +
                                 "-i" + '\0' + out.string() + '\0';
    EXPECT_EQ(cmdline, expected);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
}

TEST_F(Screencapture, RecordingThenConversionToMp4) {
    const fs::path mov = out_dir / "rec.mov";
    const mode_t old_mask = ::umask(022);
    // The odd 321 x 241 rectangle tests the even-size rule below; umask 022 is set, as in
    // OutputIsTheUsersAlone, so that 0600 shows the mode was set by the tools.
    auto status = run_tool({"-x", "-v", "-V", "1", "-R", "10,20,321,241", mov.string()});
    ASSERT_TRUE(status);
    // Both stand-ins write files only the user can read.
    const auto user_alone = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(mov).permissions(), user_alone);
    ASSERT_TRUE(status->success());
    auto raw = read_temp_file(mov);
    ASSERT_TRUE(raw) << raw.error();
    auto raw_info = read_mp4_info(*raw);
    ASSERT_TRUE(raw_info);
    // Odd sides lose their last row and column: H.264 in 4:2:0 needs even ones.
    EXPECT_EQ(raw_info->width, 320u);
    EXPECT_EQ(raw_info->height, 240u);
    // x11grab drops frames when the machine is busy (tests run side by side),
    // so only the upper bound is firm.
    EXPECT_GT(raw_info->durationMs, 0u);
    EXPECT_LE(raw_info->durationMs, 1200u);

    const fs::path mp4 = out_dir / "rec.mp4";
    // A 320 x 240 recording already fits the preset, so the size must be kept, and the duration
    // must stay within 50 ms of the raw recording's.
    auto converted = run_process(AVCONVERT_TOOL, {"--preset", "Preset1920x1080", "--replace", "--source", mov.string(),
                                                  "--output", mp4.string()});
    ::umask(old_mask);
    ASSERT_TRUE(converted) << converted.error();
    ASSERT_TRUE(converted->success());
    EXPECT_EQ(fs::status(mp4).permissions(), user_alone);
    auto bytes = read_temp_file(mp4);
    ASSERT_TRUE(bytes) << bytes.error();
    auto info = read_mp4_info(*bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->height, 240u);
    EXPECT_NEAR(static_cast<double>(info->durationMs), static_cast<double>(raw_info->durationMs), 50.0);
}

// The converter needs no display.
class AvConvert : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ruvo-avconvert-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place, so pattern then holds the created
        // folder's path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        out_dir = pattern;
    }
    void TearDown() override { fs::remove_all(out_dir); }
    fs::path out_dir;
};

TEST_F(AvConvert, FitsLargePicturesInto1920x1080) {
    ProcessOptions quiet;
    // ffmpeg is found on PATH, and all its standard streams go to /dev/null.
    quiet.in = quiet.out = quiet.err = Stdio::Null;
    quiet.search_path = true;
    struct Case {
        const char* size;
        std::uint32_t width, height;
    };
    // Scaled to fit inside 1920 x 1080 with the aspect ratio kept: 2400x1000 is bound by its width
    // (0.8, giving 1920 x 800); 1200x1500 is bound by its height (1080/1500 = 0.72, giving 864 x
    // 1080); 640x360 already fits and stays as it is.
    const Case cases[] = {{"2400x1000", 1920, 800}, {"1200x1500", 864, 1080}, {"640x360", 640, 360}};
    for (const auto& c : cases) {
        const fs::path source = out_dir / "big.mov";
        const fs::path output = out_dir / "big.mp4";
        // A solid colour for 0.1 s at 10 frames a second, that is one frame, encoded as H.264 in
        // yuv420p.
        auto made = run_process("ffmpeg", {"-nostdin", "-y", "-f", "lavfi", "-i",
                                           std::string("color=c=blue:r=10:d=0.1:s=") + c.size, "-c:v", "libx264",
                                           "-preset", "ultrafast", "-pix_fmt", "yuv420p", source.string()},
                                quiet);
        ASSERT_TRUE(made && made->success()) << c.size;
        auto converted = run_process(AVCONVERT_TOOL, {"--preset", "Preset1920x1080", "--replace", "--source",
                                                      source.string(), "--output", output.string()});
        ASSERT_TRUE(converted && converted->success()) << c.size;
        auto bytes = read_temp_file(output);
        ASSERT_TRUE(bytes) << c.size;
        auto info = read_mp4_info(*bytes);
        ASSERT_TRUE(info) << c.size;
        EXPECT_EQ(info->width, c.width) << c.size;
        EXPECT_EQ(info->height, c.height) << c.size;
    }
}

// A recording that already is H.264 in yuv420p within 1920 x 1080 goes into
// the MP4 as it is (the same packets); anything else is encoded again.
TEST_F(AvConvert, CopiesOnlyWhatMeetsThePreset) {
    ProcessOptions quiet;
    quiet.in = quiet.out = quiet.err = Stdio::Null;
    quiet.search_path = true;
    // ffmpeg copies the first video stream's packets, without decoding them, into its md5 muxer,
    // which writes one hash line into sum. Equal hashes mean the very same packets; an empty
    // string means ffmpeg failed.
    auto packets = [&](const fs::path& movie, const fs::path& sum) {
        auto done = run_process("ffmpeg", {"-nostdin", "-y", "-i", movie.string(), "-map", "0:v:0", "-c", "copy",
                                           "-f", "md5", sum.string()},
                                quiet);
        std::string text;
        if (done && done->success()) std::getline(std::ifstream(sum), text);
        return text;
    };
    struct Case {
        const char* name;
        std::vector<std::string> encoding;
        bool copied;
        bool whole_file;  // an MP4 of nothing else is the answer byte for byte
    };
    // In the case with sound, the source holds a second input, a 0.5 s sine, so its video may be
    // copied while the whole file still differs. The yuv444p and mpeg4 cases must be encoded
    // again.
    const Case cases[] = {
        {"h264 yuv420p", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, true, false},
        {"h264 yuv420p in an MP4",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4"}, true, true},
        {"h264 yuv420p in an MP4 with sound",
         {"-f", "lavfi", "-i", "sine=d=0.5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f",
          "mp4"},
         true, false},
        {"h264 yuv444p", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}, false, false},
        {"mpeg4", {"-c:v", "mpeg4", "-pix_fmt", "yuv420p"}, false, false},
    };
    for (const auto& c : cases) {
        const fs::path source = out_dir / "in.mov";
        const fs::path output = out_dir / "out.mp4";
        // 640x360 lies within 1920 x 1080, so every case must keep that size, whether the video is
        // copied or encoded again.
        std::vector<std::string> make = {"-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=r=10:d=0.5:s=640x360"};
        make.insert(make.end(), c.encoding.begin(), c.encoding.end());
        make.push_back(source.string());
        auto made = run_process("ffmpeg", make, quiet);
        ASSERT_TRUE(made && made->success()) << c.name;
        auto converted = run_process(AVCONVERT_TOOL, {"--preset", "Preset1920x1080", "--replace", "--source",
                                                      source.string(), "--output", output.string()});
        ASSERT_TRUE(converted && converted->success()) << c.name;
        const std::string before = packets(source, out_dir / "in.md5");
        const std::string after = packets(output, out_dir / "out.md5");
        ASSERT_FALSE(before.empty()) << c.name;
        ASSERT_FALSE(after.empty()) << c.name;
        // The packet hashes decide whether the video was copied; the byte-for-byte file check is a
        // separate rule, true only for the plain MP4 case.
        EXPECT_EQ(before == after, c.copied) << c.name;
        auto source_bytes = read_temp_file(source), output_bytes = read_temp_file(output);
        ASSERT_TRUE(source_bytes && output_bytes) << c.name;
        EXPECT_EQ(*source_bytes == *output_bytes, c.whole_file) << c.name;
        auto bytes = read_temp_file(output);
        ASSERT_TRUE(bytes) << c.name;
        auto info = read_mp4_info(*bytes);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->width, 640u) << c.name;
        EXPECT_EQ(info->height, 360u) << c.name;
    }
}

TEST_F(AvConvert, FailuresLeaveNoOutput) {
    const fs::path junk = out_dir / "junk.mov";
    // A file that is no movie: a source the converter must reject.
    std::ofstream(junk) << "not a movie";
    const fs::path output = out_dir / "out.mp4";
    // In turn: an unreadable source, a source that does not exist, an unknown preset, and no
    // --output at all.
    const std::vector<std::vector<std::string>> cases = {
        {"--preset", "Preset1920x1080", "--replace", "--source", junk.string(), "--output", output.string()},
        {"--preset", "Preset1920x1080", "--replace", "--source", (out_dir / "none.mov").string(), "--output",
         output.string()},
        {"--preset", "PresetHuge", "--replace", "--source", junk.string(), "--output", output.string()},
        {"--preset", "Preset1920x1080", "--source", junk.string()},
    };
    for (const auto& args : cases) {
        auto status = run_process(AVCONVERT_TOOL, args);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited && status->code != 0) << args[4];
        // Nothing creates output before this loop, so any file found here was left by a failed
        // run.
        EXPECT_FALSE(fs::exists(output)) << args[4];
    }
    // Without --replace an existing output is kept as it is.
    std::ofstream(output) << "keep me";
    auto status = run_process(AVCONVERT_TOOL,
                              {"--preset", "Preset1920x1080", "--source", junk.string(), "--output", output.string()});
    ASSERT_TRUE(status);
    // The source is still the junk file, so the run fails either way; the firm check is that the
    // old content survives.
    EXPECT_NE(status->code, 0);
    std::ifstream kept(output);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace ruvo
