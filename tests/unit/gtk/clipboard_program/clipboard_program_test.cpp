// The hand-over of clipboard data to the program that serves a Wayland
// clipboard (wl-copy), against stand-in scripts: what it is given, and how
// its failures come back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wayland/wayland_clipboard.h"

namespace ruvo::platform::gtk {
namespace {

// A stand-in for wl-copy: a shell script in a temporary folder.
class ClipboardProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("ruvo-clipboard-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string script(const std::string& name, const std::string& body) {
        const auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
};

TEST_F(ClipboardProgram, DataGoesOnStandardInputUnchangedAndTheTypeAsAnArgument) {
    const std::string program = script("copy", "printf '%s\\n' \"$@\" > '" + (dir_ / "args").string() + "'\ncat > '" +
                                                    (dir_ / "data").string() + "'");
    // Bytes a command line could not carry: a NUL, a newline, non-UTF-8.
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x00, '\n', 0xff, 0x1a};
    const auto copied = copy_with_program(program, "image/png", png, 5000);
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(read("args"), "--type\nimage/png\n");
    EXPECT_EQ(read("data"), std::string(png.begin(), png.end()));
}

TEST_F(ClipboardProgram, FailuresAreReportedNotPassedOffAsCopies) {
    struct Case {
        const char* what;
        std::string program;
        unsigned timeout_ms;
        std::string error;
    };
    const Case cases[] = {
        {"refused", script("refuses", "cat > /dev/null; exit 3"), 5000,
         "refuses could not take the clipboard (exit status 3)"},
        {"killed", script("killed", "cat > /dev/null; kill -9 $$"), 5000, "killed ended by signal 9"},
        {"hangs", script("hangs", "exec sleep 30"), 200, "hangs did not take the clipboard in time"},
        {"missing", (dir_ / "missing").string(), 5000, "could not start missing: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto begun = std::chrono::steady_clock::now();
        const std::string text = "https://example.com/c/1";
        const std::span<const unsigned char> bytes{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
        const auto copied = copy_with_program(c.program, "text/plain", bytes, c.timeout_ms);
        ASSERT_FALSE(copied.ok());
        EXPECT_TRUE(copied.error().starts_with(c.error)) << copied.error();
        // A program that hangs is given up on, not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    }
}

}  // namespace
}  // namespace ruvo::platform::gtk
