#pragma once
// What ffprobe says about a recording's streams: enough to decide whether the
// video can be copied into the MP4 as it is.
#include <optional>
#include <string>

struct VideoProbe {
    std::string codec;         // "h264", "mpeg4", ...
    std::string pixel_format;  // "yuv420p", ...
    int width = 0;
    int height = 0;
};

// Parses ffprobe's "key=value" lines (-of default=noprint_wrappers=1) of the
// first video stream; none when a field is missing or a size is not a number.
std::optional<VideoProbe> parse_video_probe(const std::string& text);

// Runs ffprobe on `path`; none when it cannot run, fails or finds no video.
std::optional<VideoProbe> probe_video(const std::string& path);
