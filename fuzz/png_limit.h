#pragma once
// The PNG decoder takes pictures up to 16384 x 16384 (1 GB of RGBA), and an
// interlaced one needs its whole buffer before the first pass. The targets
// leave out pictures beyond a million pixels (4 MB of RGBA): larger ones reach
// no code that smaller ones do not, and each would cost the fuzzer time and
// memory.
#include <span>

#include "support/png.h"

namespace ruvo::fuzz {

inline constexpr std::uint64_t kMaxFuzzedPixels = 1'000'000;

inline bool png_within_limit(std::span<const std::uint8_t> png) {
    const auto size = png_header_size(png);
    return !size || std::uint64_t{size->width} * size->height <= kMaxFuzzedPixels;
}

}  // namespace ruvo::fuzz
