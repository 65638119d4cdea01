#pragma once
// PNG helpers: a cheap look at the header (no decoding) and a full decode into
// RGBA pixels.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "support/result.h"

namespace ruvo {

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The header check: at least 24 bytes, the PNG signature, "IHDR" at byte 12 and
// a non-zero big-endian width and height at bytes 16 and 20. Looks at nothing
// else (no length field, no CRC, no later chunk). Gives the size when it passes.
std::optional<PngSize> png_header_size(std::span<const std::uint8_t> bytes);

struct RgbaImage {
    std::vector<std::uint8_t> rgba;  // 4 bytes per pixel, rows top to bottom, no padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The widest and tallest picture decode_png_rgba accepts: far above any screen
// the program captures or stamp it keeps, and a bound (2^28 pixels, 1 GiB of
// RGBA) on what a few bytes declaring a huge size can make it reserve.
inline constexpr std::uint32_t PNG_MAX_SIDE = 16384;

// Decodes the first image of a PNG into RGBA. Every kind of PNG is first expanded
// to 8 bits per channel by the decoder (palette to RGB, tRNS to alpha, low-bit
// grey to 8-bit grey, 16-bit samples to their high byte); the RGBA conversion is
// ours. A failure carries the decoder's own error text. Before any pixel memory
// is taken, a declared side beyond `max_side` (at most PNG_MAX_SIDE) fails, and
// so does a file whose image data could not inflate to the declared picture:
// the cost of a decode is bounded by the file, not by what its header claims.
Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png, std::uint32_t max_side = PNG_MAX_SIDE);

}  // namespace ruvo
