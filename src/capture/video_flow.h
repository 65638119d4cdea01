#pragma once
// Video: the user chooses an area in the selection overlay, VIDEO_SECONDS of it
// are recorded, converted to MP4 and shared as a link.
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_job.h"

namespace ruvo {

inline constexpr const char* SELECT_WINDOW = "select";
inline constexpr const char* RECORDING_WINDOW = "recording";

FlowEnd run_video_flow(CaptureJob& job);

// The converter's arguments: the 1920 x 1080 preset, replacing the output.
std::vector<std::string> converter_args(const std::filesystem::path& source, const std::filesystem::path& output);

}  // namespace ruvo
