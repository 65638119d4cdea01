#pragma once
// Duration and picture size of a converted recording, read straight from the
// MP4's box structure (no media library, nothing decoded).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ruvo {

struct Mp4Info {
    std::uint64_t durationMs = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Mp4Info&) const = default;
};

// The payload of the first top-level box of `type` (4 letters) in `range`, as a
// view into it. The walk stops quietly at the first box whose header is cut
// short or whose size does not fit the range.
std::optional<std::span<const std::uint8_t>> find_mp4_box(std::span<const std::uint8_t> range,
                                                          std::string_view type);

// The movie's duration (moov/mvhd) and the size of its first track with a
// non-zero picture size (moov/trak/tkhd); none when any of it is missing.
std::optional<Mp4Info> read_mp4_info(std::span<const std::uint8_t> file);

}  // namespace ruvo
