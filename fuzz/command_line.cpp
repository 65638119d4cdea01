// The program's command line and the word a second launch hands to the
// running program. The input is split into words at zero bytes (no input: no
// words). Properties: only no words, "--help" or "-h" alone, or "--capture"
// and one of the four kinds, are taken; a help request asks for nothing else,
// and a capture request hands over exactly the kind it was given;
// every refusal says what was wrong. The running program takes a handed-over
// word only when it names one of the four kinds, and a kind's word reads back
// as that kind.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "capture/capture_mode.h"
#include "fuzz/property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const std::string_view text = fuzz::text_of(data, size);
    std::vector<std::string> words;
    for (std::size_t start = 0; size > 0;) {
        const auto end = text.find('\0', start);
        words.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    const auto request = read_command_line(words);
    const bool capture_words = words.size() == 2 && words[0] == "--capture";
    const auto handed = capture_words ? capture_mode_from_word(words[1]) : std::nullopt;
    const bool help_words = words.size() == 1 && (words[0] == "--help" || words[0] == "-h");
    RUVO_FUZZ_EXPECT(request.ok() == (words.empty() || help_words || handed.has_value()));
    if (request) {
        RUVO_FUZZ_EXPECT(request->help == help_words);
        RUVO_FUZZ_EXPECT(request->capture.has_value() == (!words.empty() && !help_words));
        if (request->capture) RUVO_FUZZ_EXPECT(capture_mode_word(*request->capture) == words[1]);
    } else {
        RUVO_FUZZ_EXPECT(!request.error().empty());
    }

    // The word as the running program receives it.
    if (const auto mode = capture_mode_from_word(text)) {
        RUVO_FUZZ_EXPECT(capture_mode_word(*mode) == text);
    } else {
        RUVO_FUZZ_EXPECT(text != "area" && text != "full" && text != "video" && text != "annotate");
    }
    return 0;
}
