#pragma once
// A program on the fake platform with its state in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "capture/capture_mode.h"
#include "platform/fake/fake_platform.h"

namespace ruvo::test {

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("ruvo-state-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string golden(const std::string& name) {
    return read_file(std::filesystem::path(RUVO_SOURCE_DIR) / "tests/unit/state/golden" / name);
}

// The captures that the shortcut handler asked for (start_capture is faked in
// start_capture_recorder.cpp).
std::vector<std::pair<CaptureMode, CaptureSource>>& started_captures();

// A program with its AppState, its store saved to <dir>/data/state.json, and
// the four tray items in place.
class AppFixture : public ::testing::Test {
protected:
    AppFixture() : app(fake.platform(), Settings{}) {
        Store store;
        store.path = state_path();
        app.state = std::make_unique<AppState>(std::move(store));
        app.state->tray_items.with([](std::optional<TrayItems>& items) {
            items = TrayItems{{"area", "full", "video", "annotate"}, {"Area", "Full", "Video", "Annotate"}};
        });
        started_captures().clear();
    }

    std::filesystem::path state_path() const { return dir.path() / "data" / "state.json"; }
    Store& store() { return app.state->store.unguarded(); }  // tests run single-threaded here

    TempDir dir;
    platform::FakePlatform fake;
    App app;
};

}  // namespace ruvo::test
