#pragma once
// Recording one output from its screencopy pictures: each picture after the
// first comes when the output has changed, and the last one is repeated
// meanwhile, so the file has a steady 30 frames a second and exactly the
// asked length. Encoded as the portal's recordings are (H.264, yuv420p,
// cropped and scaled as recording_geometry says).
#include <optional>
#include <string>

#include "options.h"
#include "screencopy_client.h"
#include "support/result.h"

// Records `area` (logical points, within output `index`) into `output`: for
// `seconds` from the first picture, or until SIGINT or SIGTERM without them.
// On failure no file is left.
ruvo::Status record_screencopy(Screencopy& copier, std::size_t index, const LogicalRect& area,
                               std::optional<double> seconds, const std::string& output);
