#pragma once
// What the capture thread owns for its run, and the ways a capture flow ends.
#include <chrono>
#include <optional>
#include <string>

#include "app/app.h"
#include "capture/capture_mode.h"
#include "capture/screenshot.h"

namespace ruvo {

// The fixed pauses and waits of a capture. The program always runs with the
// defaults; tests shorten the long ones.
struct CaptureTimings {
    std::chrono::milliseconds tray_delay{250};          // lets the tray menu close first
    std::chrono::milliseconds window_delay{400};        // lets the hidden main window leave the screen
    std::chrono::milliseconds before_poster{350};       // lets the selection overlay leave the screen
    std::chrono::milliseconds selection_timeout{120'000};  // the user's time to choose a video area
};

struct CaptureJob {
    App& app;
    CaptureSource source;
    CaptureMode mode;
    CaptureTimings timings;
    // The screenshot tool, when it was started before the capture thread.
    std::optional<ScreenshotStart> screenshot = {};
};

// How a flow ended. Done: the flow has set its own notice already.
struct FlowEnd {
    enum class Kind { Done, Cancelled, NoPermission, Problem };
    Kind kind = Kind::Done;
    std::string text;  // Problem only

    static FlowEnd done() { return {Kind::Done, {}}; }
    static FlowEnd cancelled() { return {Kind::Cancelled, {}}; }
    static FlowEnd no_permission() { return {Kind::NoPermission, {}}; }
    static FlowEnd problem(std::string text) { return {Kind::Problem, std::move(text)}; }
};

}  // namespace ruvo
