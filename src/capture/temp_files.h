#pragma once
// Temporary capture files: "screen-ruvo-" + a random UUID + "." + extension, in
// the process's temporary directory.
#include <filesystem>
#include <string>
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

// Creates the file empty, readable and writable by the user alone (0600), and
// only when nothing of that name exists yet (no symlink followed). The tools
// then write into it, so a capture never lies in a shared temporary directory
// where other local users could read it. The failure carries the system's text.
Status create_temp_file(const std::filesystem::path& path);

// The text for a capture whose temporary file could not be created.
std::string temp_file_problem(const std::string& error);

// Reads a whole file; the failure carries the system's error text.
Result<Png> read_temp_file(const std::filesystem::path& path);

// Deletes the three files of a recording in this order; a file that cannot be
// deleted (or was never written) does not stop the others.
void remove_temp_files(const std::filesystem::path& poster, const std::filesystem::path& recording,
                       const std::filesystem::path& converted);

}  // namespace ruvo
