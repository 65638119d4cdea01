#include "capture/start_capture.h"

#include <malloc.h>

#include <system_error>
#include <thread>

#include "app/run.h"
#include "app/shell_config.h"
#include "capture/annotate_flow.h"
#include "capture/screenshot_flow.h"
#include "capture/video_flow.h"
#include "state/broadcast.h"
#include "support/catch_all.h"

namespace ruvo {

namespace {

void wait_for_source(CaptureJob& job) {
    switch (job.source) {
        case CaptureSource::Shortcut:
            break;
        case CaptureSource::Tray:
            std::this_thread::sleep_for(job.timings.tray_delay);
            break;
        case CaptureSource::Window:
            // The main window must not end up in its own screenshot.
            if (job.app.shell.window_exists(MAIN_WINDOW)) (void)job.app.shell.hide_window(MAIN_WINDOW);
            std::this_thread::sleep_for(job.timings.window_delay);
            break;
    }
}

FlowEnd run_flow(CaptureJob& job) {
    switch (job.mode) {
        case CaptureMode::Area:
            return run_screenshot_flow(job, false);
        case CaptureMode::Full:
            return run_screenshot_flow(job, true);
        case CaptureMode::Annotate:
            return run_annotate_flow(job);
        case CaptureMode::Video:
            return run_video_flow(job);
    }
    return FlowEnd::problem("Unknown capture mode.");
}

void report_end(CaptureJob& job, const FlowEnd& end) {
    switch (end.kind) {
        case FlowEnd::Kind::Done:
            break;
        case FlowEnd::Kind::Cancelled:
            if (job.source == CaptureSource::Window) show_main_window(job.app);
            break;
        case FlowEnd::Kind::NoPermission:
            set_notice(job.app, "permission", NO_PERMISSION_TEXT);
            show_main_window(job.app);
            break;
        case FlowEnd::Kind::Problem:
            set_notice(job.app, "problem", end.text);
            show_main_window(job.app);
            break;
    }
}

}  // namespace

Status start_capture(App& app, CaptureMode mode, CaptureSource source) {
    return start_capture(app, mode, source, CaptureTimings{});
}

Status start_capture(App& app, CaptureMode mode, CaptureSource source, CaptureTimings timings) {
    if (app.state->busy.exchange(true)) return fail(std::string(CAPTURE_RUNNING));  // one capture at a time
    app.state->notice.with([](std::optional<Notice>& notice) { notice.reset(); });
    CaptureJob job{app, source, mode, timings};
    // A shortcut's screenshot tool starts here, on the thread that got the key,
    // as in any program that grabs a key and starts a tool; the capture thread
    // only waits for it. Starting it there would first wait for a new thread's
    // turn on the processor, which a busy computer makes long.
    if (source == CaptureSource::Shortcut && mode != CaptureMode::Video) {
        const bool whole_screen = mode == CaptureMode::Full;
        auto started = catch_all([&] { return start_screenshot(app, whole_screen); });
        if (started) {
            job.screenshot = std::move(*started);
        } else {
            // The capture thread reports it, as a failure of its own flow.
            job.screenshot = ScreenshotStart{};
            job.screenshot->whole_screen = whole_screen;
            job.screenshot->ended = ScreenshotOutcome::failed("The capture failed: " + started.error());
        }
    }
    const std::optional<ScreenshotStart> tool = job.screenshot;
    try {
        std::thread(run_capture, std::move(job)).detach();
    } catch (const std::system_error& e) {
        // No thread, no capture: end the tool nobody would wait for, and give
        // the flag back so that later requests still work.
        if (tool) abandon_screenshot(*tool);
        app.state->busy.store(false);
        return fail(std::string("The capture could not start: ") + e.what());
    }
    return {};
}

void run_capture(CaptureJob job) {
    auto ran = catch_all([&] {
        wait_for_source(job);
        return run_flow(job);
    });
    // A flow that failed before it waited for the started tool leaves it to us.
    if (job.screenshot) abandon_screenshot(*job.screenshot);
    (void)catch_all([&] {
        report_end(job, ran ? ran.value() : FlowEnd::problem("The capture failed: " + ran.error()));
    });
    // Whatever happened above, the next capture must be able to start.
    job.app.state->uploading.store(false);
    job.app.state->busy.store(false);
    emit_state_changed(job.app);
    // A capture passes megabytes of picture and upload through the heap; give
    // what is free back to the system before the program idles again.
    malloc_trim(0);
}

}  // namespace ruvo
