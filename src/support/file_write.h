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

// Creates `dir` for the user alone: missing directories on the way and `dir`
// itself with mode 0700, whatever the umask; an existing `dir` loses any
// permission for the group and others. Errors in the system's words.
Status create_private_dir(const std::filesystem::path& dir);

// Replaces `path` with `bytes`: written to a temporary file beside it, synced,
// then renamed over it. The program's files hold share links and the account's
// watermark, so the file and its temporary are readable and writable by the
// user alone (0600), whatever the umask and whatever mode an older copy had.
// A file that may not be written (read-only) refuses, as writing it in place would.
Status replace_file(const std::filesystem::path& path, std::string_view bytes);

// Deletes what replace_file left behind in `dir` when a process ended between
// writing its temporary file and the rename: only the names it gives them
// (".<name>.<pid>.<n>.tmp" for each of `names`), only directly in `dir`, and
// only those of processes that no longer run. Failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& dir, std::initializer_list<std::string_view> names);

// The operating system's description of an errno value.
std::string os_error_text(int code);

}  // namespace ruvo
