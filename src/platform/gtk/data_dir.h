#pragma once
// Where the program keeps its files: $XDG_DATA_HOME/app.ruvo.screenruvo, or
// ~/.local/share/app.ruvo.screenruvo (the XDG base directory rules).
#include <filesystem>

#include "support/result.h"

namespace ruvo::platform::gtk {

inline constexpr const char* program_id = "app.ruvo.screenruvo";

// xdg_data_home and home as the environment holds them (null when unset).
// XDG_DATA_HOME counts only when it is set, non-empty and absolute; HOME the same.
Result<std::filesystem::path> resolve_data_dir(const char* xdg_data_home, const char* home);

}  // namespace ruvo::platform::gtk
