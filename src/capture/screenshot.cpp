#include "capture/screenshot.h"

#include <charconv>
#include <system_error>

#include "capture/temp_files.h"
#include "support/png.h"
#include "support/process.h"

namespace ruvo {

namespace {

// The shortest digits that read back as the same double, never with an
// exponent: 100000, not 1e+05. The longest such text of a finite double
// (denormals and values near the top of the range) stays under 400 characters.
std::string shortest_decimal(double value) {
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";  // cannot happen with this buffer size
    return std::string(buffer, end);
}

}  // namespace

ScreenshotStart start_screenshot(App& app, bool whole_screen) {
    ScreenshotStart started;
    started.whole_screen = whole_screen;
    if (!app.platform.screen.preflight_access()) {
        // Lets the system ask the user; the answer counts from the next capture.
        (void)app.platform.screen.request_access();
        started.ended = ScreenshotOutcome::no_permission();
        return started;
    }

    started.output = temp_capture_path("png");
    if (auto created = create_temp_file(started.output); !created) {
        started.ended = ScreenshotOutcome::failed(temp_file_problem(created.error()));
        return started;
    }
    const std::vector<std::string> args = {"-x", "-t", "png", whole_screen ? "-m" : "-i", started.output.string()};
    const auto pid = start_process(app.settings.screencapture_path, args);
    if (!pid) {
        std::error_code ignored;
        std::filesystem::remove(started.output, ignored);
        started.ended = ScreenshotOutcome::failed("Could not start the screenshot tool: " + pid.error());
        return started;
    }
    started.pid = *pid;
    return started;
}

ScreenshotOutcome finish_screenshot(const ScreenshotStart& started) {
    if (started.ended) return *started.ended;
    // The tool's exit status says nothing reliable: only the file counts.
    const auto ran = wait_process(started.pid);

    auto bytes = read_temp_file(started.output);
    std::error_code ignored;
    std::filesystem::remove(started.output, ignored);

    if (!ran) return ScreenshotOutcome::failed("Could not start the screenshot tool: " + ran.error());
    if (!bytes || bytes->empty()) {
        // Esc in the area selection leaves the file as it was created: empty.
        if (!started.whole_screen) return ScreenshotOutcome::cancelled();
        return ScreenshotOutcome::failed("The screenshot could not be taken.");
    }
    const auto size = png_header_size(*bytes);
    if (!size) return ScreenshotOutcome::failed("The screenshot could not be read.");
    return ScreenshotOutcome::taken(Capture{std::move(*bytes), size->width, size->height});
}

void abandon_screenshot(const ScreenshotStart& started) {
    if (started.ended) return;
    end_process(started.pid);
    std::error_code ignored;
    std::filesystem::remove(started.output, ignored);
}

ScreenshotOutcome take_screenshot(App& app, bool whole_screen) {
    return finish_screenshot(start_screenshot(app, whole_screen));
}

std::string format_screen_rect(const ScreenRect& rect) {
    return shortest_decimal(rect.x) + "," + shortest_decimal(rect.y) + "," + shortest_decimal(rect.width) + "," +
           shortest_decimal(rect.height);
}

std::vector<std::string> screencapture_region_args(const std::vector<std::string>& extra, const ScreenRect& rect,
                                                   const std::filesystem::path& output) {
    std::vector<std::string> args = {"-x"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("-R");
    args.push_back(format_screen_rect(rect));
    args.push_back(output.string());
    return args;
}

bool run_screencapture_region(App& app, const std::vector<std::string>& extra, const ScreenRect& rect,
                              const std::filesystem::path& output) {
    ProcessOptions options;
    options.in = Stdio::Null;
    const auto status = run_process(app.settings.screencapture_path, screencapture_region_args(extra, rect, output),
                                    options);
    return status && status->success();
}

}  // namespace ruvo
