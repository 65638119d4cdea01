#pragma once
// Sharing a screenshot as a link, and the clipboard picture when there can be
// no link.
#include <string>

#include "app/app.h"
#include "capture/capture_job.h"
#include "capture/pending.h"
#include "capture/screenshot.h"

namespace ruvo {

inline constexpr const char* ON_CLIPBOARD_TEXT = "The screenshot is on your clipboard, ready to paste.";

// Uploads the screenshot and shares its link; without a usable session, an
// unreachable service or a failed upload, puts the picture on the clipboard.
// Always leaves a notice.
void share_screenshot(CaptureJob& job, Capture capture);

// Puts the picture on the clipboard and sets the notice: the message, followed
// by ON_CLIPBOARD_TEXT when the picture got there. Shows the main window.
void copy_capture_to_clipboard(App& app, const Png& png, const std::string& kind, const std::string& message);

}  // namespace ruvo
