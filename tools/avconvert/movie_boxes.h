#pragma once
// What a recording in an MP4 or QuickTime file holds, read from the file's
// boxes alone (nothing decoded, no media library loaded): enough to tell
// whether it already is what a preset makes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VideoProbe {
    std::string codec;         // "h264", or the sample entry's four letters ("mp4v", ...)
    std::string pixel_format;  // "yuv420p" when the H.264 profile allows nothing else; empty when unknown
    int width = 0;
    int height = 0;
    bool mp4 = false;          // an MP4 file (an ISO brand), not QuickTime
    int tracks = 0;            // all tracks, sound and others included
};

// None when the bytes are no MP4 or QuickTime file with a video track.
std::optional<VideoProbe> probe_movie(std::string_view bytes);

// The same for a file; none when it cannot be read.
std::optional<VideoProbe> probe_video(const std::string& path);
