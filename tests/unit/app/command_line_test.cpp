// The program's command line: the capture requests it takes, and every other
// line refused with a text that says what is wrong.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace ruvo {
namespace {

TEST(CommandLine, NoWordsIsAPlainStart) {
    // An empty word list gives a request with neither a capture nor help.
    auto request = read_command_line({});
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_FALSE(request->capture.has_value());
}

TEST(CommandLine, EachModeNamesItsCapture) {
    const std::pair<const char*, CaptureMode> cases[] = {
        {"area", CaptureMode::Area},
        {"full", CaptureMode::Full},
        {"video", CaptureMode::Video},
        {"annotate", CaptureMode::Annotate},
    };
    // Each of the four lower-case mode words maps to its own CaptureMode.
    for (const auto& [word, mode] : cases) {
        auto request = read_command_line({"--capture", word});
        ASSERT_TRUE(request.ok()) << word << ": " << request.error();
        EXPECT_EQ(request->capture, mode) << word;
    }
}

TEST(CommandLine, HelpAloneAsksForTheUsage) {
    // Both spellings of help are accepted, but only when they stand alone.
    for (const char* word : {"--help", "-h"}) {
        auto request = read_command_line({word});
        ASSERT_TRUE(request.ok()) << word << ": " << request.error();
        EXPECT_TRUE(request->help) << word;
        EXPECT_FALSE(request->capture.has_value()) << word;
    }
    // help is false unless asked for, including alongside a capture.
    EXPECT_FALSE(read_command_line({}).value().help);
    EXPECT_FALSE(read_command_line({"--capture", "area"}).value().help);
}

TEST(CommandLine, AnythingElseIsRefusedWithItsReason) {
    // Matching is exact and case-sensitive. "--capture" takes exactly one following word, "="
    // forms are not split, and nothing may follow a complete request. Each error quotes the first
    // offending word and, where there is one, what it followed.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--capture"}, "--capture needs a mode: area, full, video or annotate"},
        {{"--capture", "Full"}, "unknown capture mode \"Full\": use area, full, video or annotate"},
        {{"--capture", ""}, "unknown capture mode \"\": use area, full, video or annotate"},
        {{"--capture", "full", "now"}, "unexpected argument \"now\" after --capture full"},
        {{"--capture", "full", "--capture", "area"}, "unexpected argument \"--capture\" after --capture full"},
        {{"full"}, "unknown argument \"full\""},
        {{"--capture=full"}, "unknown argument \"--capture=full\""},
        {{"--help", "--capture", "full"}, "unexpected argument \"--capture\" after --help"},
        {{"-h", "-h"}, "unexpected argument \"-h\" after -h"},
        {{"-help"}, "unknown argument \"-help\""},
        {{"--capture", "full", "--help"}, "unexpected argument \"--help\" after --capture full"},
    };
    // Every case must fail, and its error text must match word for word.
    for (const auto& [words, text] : cases) {
        auto request = read_command_line(words);
        ASSERT_FALSE(request.ok()) << text;
        EXPECT_EQ(request.error(), text);
    }
}

}  // namespace
}  // namespace ruvo
