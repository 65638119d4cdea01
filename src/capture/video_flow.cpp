#include "capture/video_flow.h"

#include <unistd.h>

#include <system_error>
#include <thread>

#include "capture/overlay_window.h"
#include "capture/screenshot.h"
#include "capture/share_video.h"
#include "capture/temp_files.h"
#include "capture/video_geometry.h"
#include "support/png.h"
#include "support/process.h"

namespace ruvo {

namespace {

// The monitor under the pointer, else the primary one.
std::optional<platform::Monitor> recording_monitor(App& app) {
    if (auto cursor = app.shell.cursor_position()) {
        if (auto at = app.shell.monitor_at(*cursor); at && *at) return **at;
    }
    if (auto primary = app.shell.primary_monitor(); primary && *primary) return **primary;
    return std::nullopt;
}

// The application that was in front before the overlay took the focus; never
// this program itself.
std::optional<std::int64_t> remember_front_app(App& app) {
    auto pid = app.platform.front_app.frontmost_pid();
    if (pid && *pid != static_cast<std::int64_t>(::getpid())) return pid;
    return std::nullopt;
}

void reactivate(App& app, const std::optional<std::int64_t>& pid) {
    if (pid) app.platform.front_app.activate(*pid);
}

// A file that cannot be read counts as no bytes.
Png read_or_empty(const std::filesystem::path& path) {
    auto bytes = read_temp_file(path);
    return bytes ? std::move(*bytes) : Png{};
}

void drop_pending_selection(App& app) {
    app.state->pending_selection.with([](std::optional<PendingSelection>& slot) { slot.reset(); });
}

// The area chosen on the selection overlay, and the monitor it lies on.
struct Chosen {
    Area area;
    LogicalMonitor monitor;
};

// Shows the selection overlay on the monitor and waits for the chosen area;
// none when nothing was chosen in time. The desktop may have shown the overlay
// on another monitor (a Wayland compositor puts it where the user is): the
// area is then on that one. The error is the overlay's build error.
Result<std::optional<Chosen>> choose_area(CaptureJob& job, const LogicalMonitor& monitor) {
    App& app = job.app;
    // Plain references, not structured bindings: clang 14 cannot capture those in a lambda.
    auto channel = Channel<std::optional<Area>>::make();
    auto& reply = channel.first;
    auto& answers = channel.second;
    app.state->pending_selection.with([&](std::optional<PendingSelection>& slot) {
        slot.reset();
        slot = PendingSelection{std::move(reply)};
    });

    Overlay select{SELECT_WINDOW, "select.html", ScreenRect{monitor.left, monitor.top, monitor.width, monitor.height},
                   true, true};
    if (auto opened = open_overlay_window(app, select); !opened) {
        drop_pending_selection(app);
        return fail(opened.error());
    }
    (void)app.shell.focus_window(SELECT_WINDOW);

    // A timeout and a slot dropped without an answer both count as none.
    std::optional<Area> area;
    if (auto received = answers.recv_for(job.timings.selection_timeout)) area = *received;

    drop_pending_selection(app);
    std::optional<Chosen> chosen;
    if (area) {
        chosen = Chosen{*area, monitor};
        if (auto shown_on = app.shell.window_monitor(SELECT_WINDOW); shown_on && *shown_on) {
            chosen->monitor = logical_monitor(**shown_on);
        }
    }
    (void)app.shell.destroy_window(SELECT_WINDOW);
    return chosen;
}

struct TempFiles {
    std::filesystem::path poster = temp_capture_path("png");
    std::filesystem::path recording = temp_capture_path("mov");
    std::filesystem::path converted = temp_capture_path("mp4");

    void remove() const { remove_temp_files(poster, recording, converted); }

    // All three exist, empty and the user's alone, before any tool writes. A
    // failure takes back only the files made here.
    Status create() const {
        const std::filesystem::path* paths[] = {&poster, &recording, &converted};
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            if (auto created = create_temp_file(*paths[i]); !created) {
                std::error_code ignored;
                for (std::size_t j = 0; j < i; ++j) std::filesystem::remove(*paths[j], ignored);
                return created;
            }
        }
        return {};
    }
};

// A tool that wrote nothing leaves its file as it was created: empty.
bool written(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

bool convert_recording(App& app, const TempFiles& files) {
    ProcessOptions quiet;
    quiet.in = quiet.out = quiet.err = Stdio::Null;
    auto status = run_process(app.settings.avconvert_path, converter_args(files.recording, files.converted), quiet);
    return status && status->success();
}

// Poster, recording with the indicator beside it, conversion, and the MP4's
// facts; the temporary files are gone when this returns.
Result<Recording> record_area(CaptureJob& job, const LogicalMonitor& monitor, const ScreenRect& rect) {
    App& app = job.app;
    const TempFiles files;
    if (auto created = files.create(); !created) return fail(temp_file_problem(created.error()));

    (void)run_screencapture_region(app, {"-t", "png"}, rect, files.poster);
    Png poster = read_or_empty(files.poster);
    if (!png_header_size(poster)) {
        files.remove();
        return fail("The screen could not be read.");
    }

    const std::string seconds = std::to_string(VIDEO_SECONDS);
    Overlay indicator{RECORDING_WINDOW, "recording.html?seconds=" + seconds, indicator_rect(monitor, rect), false,
                      false};
    const bool indicator_shown = open_overlay_window(app, indicator).ok();  // recording goes on without it
    const bool recorded = run_screencapture_region(app, {"-v", "-V", seconds}, rect, files.recording);
    if (indicator_shown) (void)app.shell.destroy_window(RECORDING_WINDOW);

    if (!recorded || !written(files.recording)) {
        files.remove();
        return fail("The recording could not be made.");
    }

    const bool converted = convert_recording(app, files);
    Png mp4 = read_or_empty(files.converted);
    files.remove();
    if (!converted) return fail("The recording could not be prepared for sharing.");

    auto info = read_mp4_info(mp4);
    if (!info) return fail("The recording could not be read.");
    return Recording{std::move(mp4), std::move(poster), *info};
}

}  // namespace

std::vector<std::string> converter_args(const std::filesystem::path& source, const std::filesystem::path& output) {
    return {"--preset", "Preset1920x1080", "--replace", "--source", source.string(), "--output", output.string()};
}

FlowEnd run_video_flow(CaptureJob& job) {
    App& app = job.app;
    if (!app.platform.screen.preflight_access()) {
        (void)app.platform.screen.request_access();  // lets the system ask; counts from the next capture
        return FlowEnd::no_permission();
    }

    const auto front = remember_front_app(app);
    const auto found = recording_monitor(app);
    if (!found) {
        reactivate(app, front);
        return FlowEnd::problem("Could not find the screen.");
    }
    const LogicalMonitor monitor = logical_monitor(*found);

    auto chosen = choose_area(job, monitor);
    reactivate(app, front);  // also after a cancel: the user goes back to where they were
    if (!chosen) return FlowEnd::problem(chosen.error());
    if (!*chosen) return FlowEnd::cancelled();
    const LogicalMonitor& on = (*chosen)->monitor;

    std::this_thread::sleep_for(job.timings.before_poster);
    auto recording = record_area(job, on, recording_rect(on, (*chosen)->area));
    if (!recording) return FlowEnd::problem(recording.error());

    share_video(job, *recording);
    return FlowEnd::done();
}

}  // namespace ruvo
