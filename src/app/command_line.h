#pragma once
// The program's command line: nothing (start, or bring the running program
// forward), or a capture request that a desktop's own keyboard settings can
// bind to a key where the program cannot hold global shortcuts itself.
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_mode.h"
#include "support/result.h"

namespace ruvo {

struct LaunchRequest {
    bool help = false;  // print the usage text and end
    std::optional<CaptureMode> capture;
};

inline constexpr const char* USAGE_TEXT =
    "usage: davodo-ruvo [--capture area|full|video|annotate]\n"
    "  --capture MODE  start that capture in the running program (it starts first when it is not running)\n"
    "  -h, --help      print this text";

// Reads the words after the program's name. Anything else than no words,
// "--help" or "-h" alone, or "--capture" followed by one of the four kinds,
// fails with a text that says what was wrong.
Result<LaunchRequest> read_command_line(const std::vector<std::string>& words);

}  // namespace ruvo
