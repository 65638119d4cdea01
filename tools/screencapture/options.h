#pragma once
// The command line: screencapture [-x] [-t png] [-i | -m] [-R x,y,w,h] [-v [-V s]] file
#include <optional>
#include <string>
#include <vector>

struct LogicalRect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct Options {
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
