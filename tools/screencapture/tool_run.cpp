/*
 * Turns argv and three environment variables into a ToolRun; each failure goes to standard error
 * with the screencapture prefix.
 */
#include "tool_run.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int tool_failed(const std::string& text) {
    std::fprintf(stderr, "screencapture: %s\n", text.c_str());
    return 1;
}

std::optional<ToolRun> read_tool_run(int argc, char** argv) {
    // argv[0], the program's own name, is skipped.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(args);
    if (!parsed.options) {
        // Wrong options print the parser's error and then the full usage text.
        std::fprintf(stderr, "screencapture: %s\n%s", parsed.error.c_str(), kUsage);
        return std::nullopt;
    }
    // getenv gives null for unset variables, which choose_session treats the same as empty.
    const auto session = choose_session(parsed.options->session, std::getenv("RUVO_SESSION"),
                                        std::getenv("WAYLAND_DISPLAY"), std::getenv("GDK_BACKEND"));
    if (!session) {
        tool_failed(session.error());
        return std::nullopt;
    }
    return ToolRun{*parsed.options, *session};
}
