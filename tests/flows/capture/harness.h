#pragma once
// A capture run on the fake platform: fake tools as shell scripts in a test
// folder, TMPDIR and HOME inside it, and a shell that tells when the capture
// thread has sent its final "state-changed".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "capture/start_capture.h"
#include "platform/fake/fake_platform.h"

namespace ruvo::test {

// Knows the busy flag, so that it can tell the capture thread's final
// broadcast (sent after busy is cleared) from the one at the start of an upload.
class RecordingShell : public platform::FakeShell {
public:
    void watch(std::atomic<bool>* busy) { busy_ = busy; }
    void emit(const std::string& event, const std::string& payload_json) override;
    // Waits for a "state-changed" sent while busy was false.
    bool wait_final(std::chrono::seconds limit);
    int final_events() const;
    Status build_window(const platform::WindowOptions& options) override;
    // Every window built so far, destroyed ones included.
    std::vector<platform::WindowOptions> built_windows() const;
    std::optional<platform::WindowOptions> last_built(const std::string& label) const;

private:
    std::vector<platform::WindowOptions> built_;
    std::atomic<bool>* busy_ = nullptr;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    int final_events_ = 0;
};

// What a fake tool does in each of its runs.
enum class Writes {
    Png,        // a decodable PNG (the fixture)
    Nothing,    // exits 0 without a file
    Short,      // the first 10 bytes of the PNG
    ZeroWidth,  // a PNG header with width 0
    Fails,      // exits 3 without a file
    Mov,        // a stand-in raw recording
    Mp4,        // the fixture MP4
    Garbage,    // a file that is not an MP4
};

struct Tools {
    Writes shot = Writes::Png;      // -i / -m runs
    Writes poster = Writes::Png;    // -t png -R runs
    Writes record = Writes::Mov;    // -v runs
    Writes convert = Writes::Mp4;   // the converter
};

// How long one test may wait in all for the events it checks.
inline constexpr std::chrono::minutes TEST_DEADLINE{4};

inline constexpr std::uint32_t SHOT_WIDTH = 64;
inline constexpr std::uint32_t SHOT_HEIGHT = 48;

class CaptureFlow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void write_tools(const Tools& tools);
    // Starts a capture with short pauses and the given selection wait; its
    // answer goes to `started`.
    void start(CaptureMode mode, CaptureSource source = CaptureSource::Shortcut,
               std::chrono::milliseconds selection_timeout = std::chrono::seconds(30));
    // Waits for the end of the run, then carries out the main-thread work it queued.
    void finish();
    // Waits until the condition holds or the test's deadline passes; then the
    // test fails with what it waited for.
    bool wait_until(const std::function<bool()>& condition, const std::string& what);
    // Every wait of a test shares one deadline, generous enough for a machine
    // busy with other work: a slow run passes, a stuck one still ends.
    std::chrono::seconds time_left() const;

    // A notice as a previous capture might have left it: {"info", "left over"}.
    void set_notice_before_start();
    std::optional<Notice> notice();
    bool main_shown() const;
    bool requested(const std::string& request) const;
    std::vector<std::string> temp_dir_files() const;
    std::vector<std::string> tool_log(const std::string& tool) const;
    std::vector<Entry> history();

    std::filesystem::path root;
    Status started;  // the last start's answer
    std::filesystem::path tmp;
    std::filesystem::path bin;
    RecordingShell shell;
    platform::FakeKeychain keychain;
    platform::FakeScreen screen;
    platform::FakeFrontApp front_app;
    std::unique_ptr<App> app;

private:
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + TEST_DEADLINE;
    std::string old_tmpdir_;
    std::string old_home_;
    bool had_tmpdir_ = false;
    bool had_home_ = false;
};

}  // namespace ruvo::test

namespace ruvo {
inline void PrintTo(const Notice& n, std::ostream* os) { *os << "{" << n.kind << ", \"" << n.text << "\"}"; }
}  // namespace ruvo
