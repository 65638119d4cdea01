#pragma once
// Temporary capture files: "screen-ruvo-" + a random UUID + "." + extension, in
// the process's temporary directory. Nothing here creates a file.
#include <filesystem>
#include <string_view>

#include "capture/pending.h"
#include "support/result.h"

namespace ruvo {

// TMPDIR when it is set and not empty, else "/tmp" (Linux reports no per-user
// temporary directory beyond TMPDIR).
std::filesystem::path temp_dir();

// The same rule for a given TMPDIR value (null when unset).
std::filesystem::path temp_dir_for(const char* tmpdir);

// A fresh path for an extension ("png", "mov" or "mp4"); every call draws a new UUID.
std::filesystem::path temp_capture_path(std::string_view ext);

// Reads a whole file; the failure carries the system's error text.
Result<Png> read_temp_file(const std::filesystem::path& path);

// Deletes the three files of a recording in this order; a file that cannot be
// deleted (or was never written) does not stop the others.
void remove_temp_files(const std::filesystem::path& poster, const std::filesystem::path& recording,
                       const std::filesystem::path& converted);

}  // namespace ruvo
