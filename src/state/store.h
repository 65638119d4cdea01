#pragma once
// The part of the program's state that outlives a run: settings and history,
// kept in state.json.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace ruvo {

inline constexpr std::size_t HISTORY_LIMIT = 50;

struct Entry {
    std::uint64_t id = 0;
    std::string remote_id;
    std::string url;
    std::string image_url;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t taken_at = 0;  // milliseconds since the Unix epoch
    bool video = false;

    bool operator==(const Entry&) const = default;
};

struct Store {
    bool open_after = true;
    std::optional<std::string> area_shortcut;
    std::optional<std::string> full_shortcut;
    std::optional<std::string> video_shortcut;
    std::optional<std::string> annotate_shortcut;
    std::vector<Entry> history;  // newest first
    std::uint64_t next_id = 0;
    std::optional<std::filesystem::path> path;  // never written to the file

    bool operator==(const Store&) const = default;
};

}  // namespace ruvo
