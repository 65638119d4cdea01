#pragma once
// The first video stream of a recording, read in this process with
// libavformat: what it is, and copying it into an MP4 as it is.
#include <optional>
#include <string>

#include "support/result.h"

struct VideoProbe {
    std::string codec;         // "h264", "mpeg4", ...
    std::string pixel_format;  // "yuv420p", ...; empty when unknown
    int width = 0;
    int height = 0;
};

// None when the file cannot be read or holds no video.
std::optional<VideoProbe> probe_video(const std::string& path);

// Writes the first video stream of `source`, packets unchanged, as the only
// stream of a new MP4 at `output` (replacing a file there). A failure leaves
// no output file.
ruvo::Status copy_video_to_mp4(const std::string& source, const std::string& output);
