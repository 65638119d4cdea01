#pragma once
#include "app/app.h"
#include "capture/capture_job.h"
#include "capture/capture_mode.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view CAPTURE_RUNNING = "A capture is already running.";

// Claims the busy flag, clears the notice and starts the capture thread. While
// another capture runs it changes nothing and fails with CAPTURE_RUNNING; the
// callers that drop such a request ignore the failure.
Status start_capture(App& app, CaptureMode mode, CaptureSource source);

// The same with other pauses and waits (tests).
Status start_capture(App& app, CaptureMode mode, CaptureSource source, CaptureTimings timings);

// The capture thread's body: the source's pause, the flow of the mode, its
// notice, and always at the end: uploading and busy cleared, then one
// "state-changed".
void run_capture(CaptureJob job);

inline constexpr const char* NO_PERMISSION_TEXT =
    "Davodo Ruvo needs your permission to see the screen. Allow it in System Settings, then quit Davodo Ruvo "
    "and open it again.";

}  // namespace ruvo
