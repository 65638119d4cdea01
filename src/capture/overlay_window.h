#pragma once
// The borderless, always-on-top windows that the video flow shows above
// everything else: the area selection and the recording indicator.
#include <string>

#include "app/app.h"
#include "capture/screenshot.h"
#include "support/result.h"

namespace ruvo {

struct Overlay {
    std::string label;  // "select" or "recording"
    std::string page;   // e.g. "select.html" or "recording.html?seconds=7"
    ScreenRect rect;  // logical points of the screen coordinate space
    bool transparent = false;
    bool focused = false;
};

// Replaces any window of the same label with a new overlay and asks the main
// thread to lift it above panels and full-screen windows (not waited for).
// The error is the shell's own text; a failed build queues nothing.
Status open_overlay_window(App& app, const Overlay& overlay);

}  // namespace ruvo
