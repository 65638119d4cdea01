/*
 * Harness for capture flow tests. SetUp makes a private folder holding tmp, bin, home and data,
 * points TMPDIR and HOME into it, and writes the fixture files and the fake tool scripts into bin.
 * It then builds an App on fake platform parts whose shell is a RecordingShell watching the busy
 * flag. Tests call start to launch a capture thread, then finish or wait_until, and every wait is
 * bounded by one deadline per test. TearDown ends a capture left running, restores the environment
 * and deletes the folder.
 */
#include "flows/capture/harness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/shell_config.h"
#include "capture/finish_edit.h"
#include "capture/selection.h"
#include "flows/capture/fixtures.h"

namespace ruvo::test {

namespace fs = std::filesystem;

void RecordingShell::emit(const std::string& event, const std::string& payload_json) {
    FakeShell::emit(event, payload_json);
    // A broadcast counts as final only if it is "state-changed", a busy flag is being watched, and
    // that flag already reads false.
    if (event != "state-changed" || !busy_ || busy_->load()) return;
    std::lock_guard lock(mu_);
    // The count is never reset, so later runs in the same test compare against a cumulative total.
    ++final_events_;
    cv_.notify_all();
}

bool RecordingShell::wait_final(std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    // Returns true as soon as any final broadcast has been counted, including one from an earlier
    // run, and false when the time runs out.
    return cv_.wait_for(lock, limit, [&] { return final_events_ > 0; });
}

int RecordingShell::final_events() const {
    std::lock_guard lock(mu_);
    return final_events_;
}

Status RecordingShell::build_window(const platform::WindowOptions& options) {
    auto built = FakeShell::build_window(options);
    // Only windows that were actually built are recorded.
    if (built) {
        std::lock_guard lock(mu_);
        built_.push_back(options);
    }
    return built;
}

std::vector<platform::WindowOptions> RecordingShell::built_windows() const {
    std::lock_guard lock(mu_);
    return built_;
}

std::optional<platform::WindowOptions> RecordingShell::last_built(const std::string& label) const {
    std::lock_guard lock(mu_);
    // Searches newest first, so a label built more than once returns its latest options.
    for (auto it = built_.rbegin(); it != built_.rend(); ++it)
        if (it->label == label) return *it;
    return std::nullopt;
}

namespace {

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void write_script(const fs::path& path, const std::string& body) {
    write_text(path, "#!/bin/sh\n" + body);
    // Sets 0700, so the owner can run the script.
    fs::permissions(path, fs::perms::owner_all);
}

std::string action(Writes writes, const fs::path& dir) {
    const std::string d = "'" + dir.string() + "'";
    switch (writes) {
        // Each action writes to $out, which the scripts set to their last argument. The fixture
        // folder is single-quoted so spaces in the path survive.
        case Writes::Png: return "cat " + d + "/shot.png > \"$out\"";
        case Writes::Nothing: return ":";
        case Writes::Short: return "head -c 10 " + d + "/shot.png > \"$out\"";
        case Writes::ZeroWidth: return "cat " + d + "/zero-width.png > \"$out\"";
        case Writes::Fails: return "exit 3";
        case Writes::Mov: return "printf 'raw recording' > \"$out\"";
        case Writes::Mp4: return "cat " + d + "/video.mp4 > \"$out\"";
        case Writes::Garbage: return "printf 'not an mp4 at all' > \"$out\"";
    }
    // Reached only for a value outside the listed cases; it does nothing.
    return ":";
}

void remember_env(const char* name, std::string& old, bool& had) {
    // had stays false for an unset variable, so restore_env unsets it rather than setting it to an
    // empty string.
    if (const char* v = std::getenv(name)) {
        old = v;
        had = true;
    }
}

void restore_env(const char* name, const std::string& old, bool had) {
    if (had)
        ::setenv(name, old.c_str(), 1);
    else
        ::unsetenv(name);
}

// After its work each tool notes the permission bits of its output file, as
// they are while the file holds the capture, in <tool>-modes.log.
std::string note_mode(const fs::path& bin, const std::string& tool) {
    // stat -c %a prints the octal mode, for example 600. Nothing is logged when no file exists, so
    // Nothing and Fails runs add no line.
    return "if [ -e \"$out\" ]; then stat -c %a \"$out\" >> '" + (bin / (tool + "-modes.log")).string() + "'; fi\n";
}

}  // namespace

void CaptureFlow::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "ruvo-capture-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    tmp = root / "tmp";
    bin = root / "bin";
    fs::create_directories(tmp);
    fs::create_directories(bin);
    fs::create_directories(root / "home");
    fs::create_directories(root / "data");

    remember_env("TMPDIR", old_tmpdir_, had_tmpdir_);
    remember_env("HOME", old_home_, had_home_);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);

    // Fixtures for the scripts to copy: a 64 × 48 PNG, a 64-byte header of width 0 and height 48,
    // and a seven-second 1920 × 1080 MP4.
    write_file(bin / "shot.png", make_png(SHOT_WIDTH, SHOT_HEIGHT));
    write_file(bin / "zero-width.png", make_png_header(0, 48, 64));
    write_file(bin / "video.mp4", make_mp4(7000, 1920, 1080));
    // Default tools: screenshots and posters write the PNG, recordings the raw file, and the
    // converter the MP4.
    write_tools(Tools{});

    Settings settings;
    // Nothing listens on port 9: a test that expects no request fails loudly if one is made.
    settings.api_base_url = "http://127.0.0.1:9";
    settings.sign_in_base_url = "http://127.0.0.1:9";
    settings.client_id = "davodo-ruvo-test";
    settings.redirect_uri = "http://localhost:47821/callback";
    settings.dashboard_url = "http://127.0.0.1:9";
    settings.screencapture_path = (bin / "screencapture").string();
    settings.avconvert_path = (bin / "avconvert").string();

    app = std::make_unique<App>(platform::Platform{shell, keychain, screen, front_app}, settings);
    Store store;
    store.path = root / "data" / "state.json";
    app->state = std::make_unique<AppState>(std::move(store));
    // Watched before any capture starts, so the shell can tell final broadcasts from the others.
    shell.watch(&app->state->busy);

    platform::WindowOptions main;
    main.label = MAIN_WINDOW;
    main.page = "index.html";
    // Main exists so Window-sourced captures have something to hide. The build's own request is
    // cleared, so tests see only their own requests.
    ASSERT_TRUE(shell.build_window(main).ok());
    shell.clear_requests();
}

void CaptureFlow::TearDown() {
    // A capture still running would use what is torn down next.
    if (app && app->state->busy.load()) {
        ADD_FAILURE() << "the capture was still running at the end of the test";
        // Both the editor and the selection are answered with nullopt, so the run ends whichever
        // one it was waiting on. The wait then keeps the thread off the folder and the App while
        // they are removed.
        finish_edit(*app, std::nullopt);
        selection_finished(*app, std::nullopt);
        (void)shell.wait_final(time_left());
    }
    restore_env("TMPDIR", old_tmpdir_, had_tmpdir_);
    restore_env("HOME", old_home_, had_home_);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void CaptureFlow::write_tools(const Tools& tools) {
    // The script logs its arguments, sets out to the last argument, and picks an action by
    // argument position: -v second is a recording, -R fourth is a poster, anything else is a
    // screenshot. For example, "-x -t png -i …" has -t second and -i fourth, so it runs the shot
    // action.
    write_script(bin / "screencapture",
                 "printf '%s\\n' \"$*\" >> '" + (bin / "screencapture.log").string() + "'\n" +
                     "for a; do out=$a; done\n"
                     "if [ \"$2\" = -v ]; then " + action(tools.record, bin) + "\n" +
                     "elif [ \"$4\" = -R ]; then " + action(tools.poster, bin) + "\n" +
                     "else " + action(tools.shot, bin) + "\nfi\n" + note_mode(bin, "screencapture"));
    // The converter takes no branch and always does tools.convert.
    write_script(bin / "avconvert", "printf '%s\\n' \"$*\" >> '" + (bin / "avconvert.log").string() + "'\n" +
                                        "for a; do out=$a; done\n" + action(tools.convert, bin) + "\n" +
                                        note_mode(bin, "avconvert"));
}

void CaptureFlow::start(CaptureMode mode, CaptureSource source, std::chrono::milliseconds selection_timeout) {
    CaptureTimings timings;
    // One-millisecond pauses keep runs fast while still going through each pause.
    timings.tray_delay = std::chrono::milliseconds(1);
    timings.window_delay = std::chrono::milliseconds(1);
    timings.before_poster = std::chrono::milliseconds(1);
    timings.selection_timeout = selection_timeout;
    started = start_capture(*app, mode, source, timings);
}

void CaptureFlow::finish() {
    ASSERT_TRUE(shell.wait_final(time_left())) << "waited until the test's deadline for the capture thread to end";
    // Queued main-thread work, such as show_window, is run only after the final broadcast, so
    // tests see all of it.
    shell.run_pending();
}

bool CaptureFlow::wait_until(const std::function<bool()>& condition, const std::string& what) {
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline_) {
            ADD_FAILURE() << "waited until the test's deadline (" << TEST_DEADLINE.count() << " min) for " << what;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::chrono::seconds CaptureFlow::time_left() const {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline_ - std::chrono::steady_clock::now());
    // Never less than one second, so a wait that starts after the deadline still gets a last short
    // chance instead of a zero timeout.
    return std::max(left, std::chrono::seconds(1));
}

void CaptureFlow::set_notice_before_start() {
    // Set through the notice's own accessor, the same way the flow reaches it.
    app->state->notice.with([](std::optional<Notice>& n) { n = Notice{"info", "left over"}; });
}

std::optional<Notice> CaptureFlow::notice() { return app->state->notice.copy(); }

bool CaptureFlow::main_shown() const { return requested("show_window main"); }

bool CaptureFlow::requested(const std::string& request) const {
    const auto all = shell.requests();
    return std::find(all.begin(), all.end(), request) != all.end();
}

std::vector<std::string> CaptureFlow::temp_dir_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.push_back(e.path().filename().string());
    return names;
}

std::vector<std::string> CaptureFlow::tool_log(const std::string& tool) const {
    std::vector<std::string> lines;
    // A log that is missing reads as empty, meaning that tool never ran.
    std::ifstream in(bin / (tool + ".log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<Entry> CaptureFlow::history() {
    // Returns a copy of the history taken inside the store's accessor.
    return app->state->store.with([](const Store& s) { return s.history; });
}

}  // namespace ruvo::test
