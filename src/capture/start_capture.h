#pragma once
#include "app/app.h"
#include "capture/capture_mode.h"

namespace ruvo {

// Claims the busy flag, clears the notice and starts the capture thread; does
// nothing while another capture runs.
void start_capture(App& app, CaptureMode mode, CaptureSource source);

}  // namespace ruvo
