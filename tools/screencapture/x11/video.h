#pragma once
// Screen recording on X11: the root window copied through shared memory 30
// times a second and encoded as it comes (video_encoder.h): H.264 in yuv420p,
// at most 1920 x 1080, ready when the recording ends.
#include <optional>
#include <string>

#include "image.h"
#include "support/result.h"

// Records `rect` (physical pixels of the root window) of the display that
// DISPLAY names into `output`; for `seconds`, or until SIGINT or SIGTERM without them.
ruvo::Status record_video(const PixelRect& rect, std::optional<double> seconds, const std::string& output);
