#pragma once
// The watermark as kept on this computer: watermark.json (the design),
// watermark.png (the stamp picture) and watermark.matched (a marker).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace ruvo {

inline constexpr std::size_t MAX_WATERMARK_TEXT = 80;        // characters
inline constexpr std::size_t MAX_LOGO_URL = 3'145'728;       // bytes of the data URL
inline constexpr std::size_t MAX_STAMP_BYTES = 4'194'304;    // bytes of the PNG
// A stamp is drawn small onto a screenshot; a larger picture only costs memory
// (16384 x 16384 pixels decode to a gigabyte) each time it is checked.
inline constexpr std::uint32_t MAX_STAMP_SIDE = 4096;        // pixels, each way

inline constexpr const char* WATERMARK_JSON = "watermark.json";
inline constexpr const char* WATERMARK_PNG = "watermark.png";
inline constexpr const char* WATERMARK_MATCHED = "watermark.matched";

struct Design {
    std::string text;
    std::optional<std::string> logo;  // a data URL of a PNG or JPEG picture

    bool operator==(const Design&) const = default;
};

using StampBytes = std::vector<std::uint8_t>;

// Compact JSON: {"text":...,"logo":...}.
std::string design_to_json(const Design& design);

// True when the stamp's PNG header declares a picture wider or taller than
// MAX_STAMP_SIDE. Looks at the header only.
bool stamp_too_large(const StampBytes& stamp);

// Validates, then writes the design and the stamp (or deletes an old stamp
// when there is none). Nothing on disk changes when a check fails.
Status save_watermark(const std::filesystem::path& data_dir, const Design& design,
                      const std::optional<StampBytes>& stamp);

// The stored design; the empty design when there is none or it cannot be read.
Design read_design(const std::filesystem::path& data_dir);

}  // namespace ruvo
