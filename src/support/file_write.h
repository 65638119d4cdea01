#pragma once
// Writing the program's own files so that a crash never leaves a cut file.
#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace ruvo {

// Creates `dir` and every missing directory above it (mode 0777 less the
// umask); one that already exists is fine. Errors in the system's words.
Status create_dir_all(const std::filesystem::path& dir);

// Replaces `path` with `bytes`: written to a temporary file beside it, synced,
// then renamed over it. A file that may not be written (read-only) refuses, as
// writing it in place would; an existing file keeps its mode.
Status replace_file(const std::filesystem::path& path, std::string_view bytes);

// The operating system's description of an errno value.
std::string os_error_text(int code);

}  // namespace ruvo
