#pragma once
// The program's runs of the system screenshot tool: an area or whole-screen
// picture, and a fixed rectangle (the video flow's poster and recording).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "capture/pending.h"

namespace ruvo {

// A taken screenshot: the PNG file's bytes exactly as the tool wrote them and
// the size from its header.
struct Capture {
    Png png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct ScreenshotOutcome {
    enum class Kind {
        Taken,         // `capture` holds the picture
        Cancelled,     // the user ended the area selection without an area
        NoPermission,  // no permission to read the screen; the tool was not run
        Failed,        // `text` says why
    };
    Kind kind = Kind::Cancelled;
    Capture capture;
    std::string text;

    static ScreenshotOutcome taken(Capture capture) { return {Kind::Taken, std::move(capture), {}}; }
    static ScreenshotOutcome cancelled() { return {Kind::Cancelled, {}, {}}; }
    static ScreenshotOutcome no_permission() { return {Kind::NoPermission, {}, {}}; }
    static ScreenshotOutcome failed(std::string text) { return {Kind::Failed, {}, std::move(text)}; }
};

// A rectangle of the screen in logical points.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Takes the whole main display (true) or an area the user drags (false) with
// the tool at app.settings.screencapture_path.
ScreenshotOutcome take_screenshot(App& app, bool whole_screen);

// take_screenshot in two halves, so that the tool can start on one thread and
// be waited for on another. `ended` holds the outcome when the tool did not
// start (no permission, no temporary file, no process); otherwise the tool runs
// as process `pid` and writes `output`.
struct ScreenshotStart {
    bool whole_screen = false;
    std::optional<ScreenshotOutcome> ended;
    int pid = 0;
    std::filesystem::path output;
};
ScreenshotStart start_screenshot(App& app, bool whole_screen);
// Waits for the tool, reads its picture and removes the file.
ScreenshotOutcome finish_screenshot(const ScreenshotStart& started);
// Ends a started tool that nobody will wait for, and removes its file.
void abandon_screenshot(const ScreenshotStart& started);

// "x,y,width,height", each number in its shortest round-trip decimal form and
// never with an exponent (12, 12.5, -1180, 100000).
std::string format_screen_rect(const ScreenRect& rect);

// "-x", the extra arguments, "-R", the rectangle, the output path.
std::vector<std::string> screencapture_region_args(const std::vector<std::string>& extra, const ScreenRect& rect,
                                                   const std::filesystem::path& output);

// Runs the tool on a rectangle; true only when it started and exited with 0.
bool run_screencapture_region(App& app, const std::vector<std::string>& extra, const ScreenRect& rect,
                              const std::filesystem::path& output);

}  // namespace ruvo
