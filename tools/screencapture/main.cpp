// screencapture: the program's stand-in for the system screenshot tool.
// A still picture on X11 (no -i, no -v) is taken here with Xlib alone, so the
// tool starts without GTK, GStreamer and the Wayland libraries; everything
// else, and a still this path cannot answer exactly as GDK would, is done by
// screencapture-desktop beside this file, started in this process's place
// with the same command line.
// Exit 0 with the file written, or 0 with no file when the user cancelled an
// interactive selection; any failure exits 1 and leaves no file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "options.h"
#include "session.h"
#include "x11/x11_still.h"

namespace {

int tool_failed(const std::string& text) {
    std::fprintf(stderr, "screencapture: %s\n", text.c_str());
    return 1;
}

// The full tool, found beside this executable (wherever it was started from).
int run_desktop_tool(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return tool_failed("cannot find this program's own file: " + error.message());
    const std::string desktop_tool = (self.parent_path() / "screencapture-desktop").string();
    // The command line stays as the caller wrote it, name included: whoever
    // looks for the tool among the processes still finds it.
    execv(desktop_tool.c_str(), argv);
    return tool_failed("cannot start " + desktop_tool + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(args);
    if (!parsed.options) {
        std::fprintf(stderr, "screencapture: %s\n%s", parsed.error.c_str(), kUsage);
        return 1;
    }
    const Options& o = *parsed.options;
    const auto session = choose_session(o.session, std::getenv("RUVO_SESSION"), std::getenv("WAYLAND_DISPLAY"),
                                        std::getenv("GDK_BACKEND"));
    if (!session) return tool_failed(session.error());
    if (*session == Session::X11 && !o.video && !o.interactive) {
        // A picture of the screen is the user's alone: the file is created
        // readable by the user only.
        const mode_t before = umask(077);
        const StillOutcome still = x11_still_capture(o);
        if (still.kind == StillOutcome::Written) return 0;
        if (still.kind == StillOutcome::Failed) return tool_failed(still.error);
        umask(before);
    }
    return run_desktop_tool(argv);
}
