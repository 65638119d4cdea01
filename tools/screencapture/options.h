#pragma once
// The command line: screencapture [--session x11|wayland] [-x] [-t png] [-i | -m] [-R x,y,w,h] [-v [-V s]] file
#include <optional>
#include <string>
#include <vector>

#include "image.h"

struct LogicalRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Points to pixels at a whole-number scale, each edge rounded to the nearest.
PixelRect to_physical(const LogicalRect& rect, int scale);

// The desktop the tool reaches the screen through: Xlib on X11,
// the desktop portal on Wayland.
enum class Session { X11, Wayland };

struct Options {
    std::optional<Session> session;  // --session: as the program that starts the tool names it
    bool silent = false;             // -x: no sound (we never make one)
    std::string type = "png";        // -t
    bool interactive = false;        // -i: the user drags an area
    bool main_monitor = false;       // -m: the primary monitor only
    std::optional<LogicalRect> rect;  // -R: this rectangle, logical points
    bool video = false;              // -v
    std::optional<double> seconds;   // -V: video length
    std::string output;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // when options is empty
};

ParsedOptions parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;
