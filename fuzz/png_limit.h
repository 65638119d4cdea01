#pragma once
// The PNG decoder allocates the whole picture that the header declares before
// it reads any pixel, so a few bytes that declare a huge picture take that
// much memory. Until the decoder refuses such sizes itself, the targets leave
// out pictures beyond 16 million pixels (64 MB of RGBA) and keep fuzzing the
// rest of the decoder within the fuzzer's memory limit.
#include <span>

#include "support/png.h"

namespace ruvo::fuzz {

inline constexpr std::uint64_t kMaxFuzzedPixels = 16'000'000;

inline bool png_within_limit(std::span<const std::uint8_t> png) {
    const auto size = png_header_size(png);
    return !size || std::uint64_t{size->width} * size->height <= kMaxFuzzedPixels;
}

}  // namespace ruvo::fuzz
