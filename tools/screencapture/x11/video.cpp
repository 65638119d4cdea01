#include "video.h"

#include <gdk/gdk.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "support/process.h"

namespace {

constexpr int kMaxWidth = 1920, kMaxHeight = 1080;

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stop_recording = 0;

// ffmpeg ends a recording cleanly (the file stays playable) on SIGINT.
void forward_stop(int) {
    g_stop_recording = 1;
    if (g_child > 0) kill(static_cast<pid_t>(g_child), SIGINT);
}

std::string decimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

}  // namespace

ruvo::Status record_video(const PixelRect& rect, std::optional<double> seconds, const std::string& output) {
    // yuv420p needs even sides; drop the last odd row or column.
    const int width = rect.width & ~1;
    const int height = rect.height & ~1;
    if (width < 2 || height < 2) return ruvo::fail("the rectangle is too small to record");

    const std::string input = std::string(gdk_display_get_name(gdk_display_get_default())) + "+" +
                              std::to_string(rect.x) + "," + std::to_string(rect.y);
    std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "x11grab", "-framerate", "30",
                                     "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                     "-i", input};
    if (seconds) {
        args.push_back("-t");
        args.push_back(decimal(*seconds));
    }
    // Larger areas are scaled down to fit 1920 x 1080, the size the converter
    // makes, so that it can copy the recording instead of encoding it again.
    if (width > kMaxWidth || height > kMaxHeight) {
        args.push_back("-vf");
        args.push_back("scale=w=" + std::to_string(kMaxWidth) + ":h=" + std::to_string(kMaxHeight) +
                       ":force_original_aspect_ratio=decrease:force_divisible_by=2");
    }
    // veryfast, the converter's own setting: the file is final as recorded.
    // Grabbing the screen costs as much CPU as encoding it, so this is well
    // under twice ultrafast's CPU, and smaller than ultrafast encoded again.
    for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}) args.push_back(a);
    args.push_back(output);

    struct sigaction action {};
    action.sa_handler = forward_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    ruvo::ProcessOptions options;
    options.in = ruvo::Stdio::Null;
    options.search_path = true;
    auto pid = ruvo::start_process("ffmpeg", args, options);
    if (!pid) return ruvo::fail("cannot start ffmpeg: " + pid.error());
    g_child = *pid;
    if (g_stop_recording) kill(*pid, SIGINT);
    auto status = ruvo::wait_process(*pid);
    g_child = 0;
    if (!status) return ruvo::fail("waiting for ffmpeg failed: " + status.error());
    if (!status->success()) {
        std::remove(output.c_str());
        return ruvo::fail(status->exited ? "ffmpeg failed with exit code " + std::to_string(status->code)
                                         : "ffmpeg ended by signal " + std::to_string(status->signal));
    }
    return {};
}
