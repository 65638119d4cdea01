#pragma once
// avconvert --preset Preset1920x1080 [--replace] --source IN --output OUT
#include <optional>
#include <string>
#include <vector>

#include "movie_boxes.h"

struct ConvertOptions {
    std::string preset;
    bool replace = false;  // overwrite an existing output file
    std::string source;
    std::string output;
};

struct ParsedConvert {
    std::optional<ConvertOptions> options;
    std::string error;
};

ParsedConvert parse_convert_options(const std::vector<std::string>& args);

// The largest picture a preset allows, or none for a preset we do not know.
struct PresetSize {
    int width;
    int height;
};
std::optional<PresetSize> preset_size(const std::string& preset);

// Whether the video already is what the preset makes: H.264 in yuv420p with
// even sides within the preset's size. Such a video is copied, not re-encoded.
bool meets_preset(const VideoProbe& video, PresetSize size);

// Whether the file can be taken as it is: an MP4 that holds nothing but a
// video that meets the preset.
bool usable_as_is(const VideoProbe& video, PresetSize size);

// ffmpeg's arguments to put a video that meets the preset into an MP4 as it
// is, without its other tracks.
std::vector<std::string> ffmpeg_copy_args(const ConvertOptions& options);

// ffmpeg's arguments: H.264 in MP4, yuv420p, scaled down (never up) to fit the
// preset's size with the aspect kept and even sides, no sound.
std::vector<std::string> ffmpeg_args(const ConvertOptions& options, PresetSize size);

extern const char* const kConvertUsage;
