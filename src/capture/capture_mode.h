#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo {

// The four kinds of capture; the same words name the tray items, the shortcut
// slots and the `action` argument of the shortcut commands.
enum class CaptureMode : std::uint8_t { Area = 0, Full = 1, Video = 2, Annotate = 3 };

inline constexpr std::array<CaptureMode, 4> ALL_CAPTURE_MODES = {CaptureMode::Area, CaptureMode::Full,
                                                                 CaptureMode::Video, CaptureMode::Annotate};

inline constexpr std::string_view capture_mode_word(CaptureMode mode) {
    constexpr std::array<std::string_view, 4> words = {"area", "full", "video", "annotate"};
    return words[static_cast<std::size_t>(mode)];
}

inline std::optional<CaptureMode> capture_mode_from_word(std::string_view word) {
    for (auto mode : ALL_CAPTURE_MODES)
        if (capture_mode_word(mode) == word) return mode;
    return std::nullopt;
}

// The length of a screen recording, in seconds.
inline constexpr int VIDEO_SECONDS = 7;

// Where a capture request came from; each source waits its own delay first.
enum class CaptureSource : std::uint8_t { Shortcut = 0, Tray = 1, Window = 2 };

}  // namespace ruvo
