#pragma once
// Writing the program's own files so that a crash never leaves a cut file.
#include <filesystem>
#include <initializer_list>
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

// Deletes what replace_file left behind in `dir` when a process ended between
// writing its temporary file and the rename: only the names it gives them
// (".<name>.<pid>.<n>.tmp" for each of `names`), only directly in `dir`, and
// only those of processes that no longer run. Failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& dir, std::initializer_list<std::string_view> names);

// The operating system's description of an errno value.
std::string os_error_text(int code);

}  // namespace ruvo
