/*
 * Turns the words after the program's name into a LaunchRequest. It accepts only no words, a lone
 * help flag, or "--capture" followed by exactly one known mode.
 */
#include "app/command_line.h"

namespace ruvo {

Result<LaunchRequest> read_command_line(const std::vector<std::string>& words) {
    if (words.empty()) return LaunchRequest{};
    if (words[0] == "--help" || words[0] == "-h") {
        if (words.size() > 1) return fail("unexpected argument \"" + words[1] + "\" after " + words[0]);
        return LaunchRequest{true, std::nullopt};
    }
    if (words[0] != "--capture") return fail("unknown argument \"" + words[0] + "\"");
    // For example, ["--capture", "video"] gives {false, video}, while ["--capture"] alone fails
    // here before any mode is read.
    if (words.size() < 2) return fail("--capture needs a mode: area, full, video or annotate");
    const auto mode = capture_mode_from_word(words[1]);
    if (!mode) return fail("unknown capture mode \"" + words[1] + "\": use area, full, video or annotate");
    if (words.size() > 2) return fail("unexpected argument \"" + words[2] + "\" after --capture " + words[1]);
    return LaunchRequest{false, mode};
}

}  // namespace ruvo
