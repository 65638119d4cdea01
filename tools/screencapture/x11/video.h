#pragma once
// Screen recording with ffmpeg's x11grab: H.264 in yuv420p (players refuse the
// 4:4:4 that x11grab gives otherwise), at most 1920 x 1080.
#include <optional>
#include <string>

#include "image.h"
#include "support/result.h"

// Records `rect` (physical pixels of the root window) of the display GDK has
// open into `output`; for `seconds`, or until SIGINT or SIGTERM without them.
ruvo::Status record_video(const PixelRect& rect, std::optional<double> seconds, const std::string& output);
