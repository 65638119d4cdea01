#pragma once
// What every one of the screenshot tool's executables reads first: its
// options and the session it captures in.
#include <optional>
#include <string>

#include "options.h"
#include "session.h"

struct ToolRun {
    Options options;
    Session session = Session::X11;
};

// Prints "screencapture: TEXT" on standard error; returns the failure's exit code.
int tool_failed(const std::string& text);

// The options of argv and the session they name or the environment hands
// down; none after saying on standard error why not (with the usage when the
// options are wrong).
std::optional<ToolRun> read_tool_run(int argc, char** argv);
