#pragma once
// state.json: reading it once at start-up and writing it after every change.
#include <filesystem>
#include <string>

#include "state/store.h"
#include "support/result.h"

namespace ruvo {

// The file's name in the data directory.
inline constexpr const char* STATE_JSON = "state.json";

// Reads state.json. Never fails: anything wrong with the file (missing,
// unreadable, not UTF-8, malformed, wrong types, one bad entry) gives the
// default Store as a whole. `path` is set in every case.
Store load_store(const std::filesystem::path& path);

// The file's text exactly as save_store writes it: two-space indentation, no
// final line break.
std::string store_to_text(const Store& store);

// Writes the Store to its `path` (nothing to do when it has none), creating the
// directory first. The new text goes to a temporary file in the same directory
// that then replaces state.json, so an interrupted save never leaves a cut
// file. The error text is the operating system's own description. Takes no
// lock: callers hold the store lock.
Status save_store(const Store& store);

}  // namespace ruvo
