#pragma once
// Capture and annotate: an area screenshot, marked up in the editor window,
// then shared.
#include <cstddef>

#include "capture/capture_job.h"
#include "platform/platform.h"

namespace ruvo {

inline constexpr const char* EDITOR_WINDOW = "editor";
// The largest edited picture that is accepted (exactly this size is).
inline constexpr std::size_t MAX_EDITED_PNG_BYTES = 20'971'520;

platform::WindowOptions editor_window_options();

// Waits for the editor's answer without a time limit.
FlowEnd run_annotate_flow(CaptureJob& job);

}  // namespace ruvo
