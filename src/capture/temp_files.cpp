/*
 * Names, creates, reads and removes the temporary files the capture tools write into. The
 * directory comes from TMPDIR or /tmp, each name carries a fresh UUID, and create_temp_file makes
 * the file beforehand with mode 0600.
 */
#include "capture/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "support/file_read.h"
#include "support/file_write.h"
#include "support/uuid.h"

namespace ruvo {

std::filesystem::path temp_dir_for(const char* tmpdir) {
    // An unset or empty TMPDIR falls back to /tmp.
    if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    return "/tmp";
}

std::filesystem::path temp_dir() { return temp_dir_for(std::getenv("TMPDIR")); }

std::filesystem::path temp_capture_path(std::string_view ext) {
    std::string name = "screen-ruvo-" + uuid_v4() + ".";
    name += ext;
    return temp_dir() / name;
}

Status create_temp_file(const std::filesystem::path& path) {
    // O_EXCL fails when the name already exists, and O_NOFOLLOW refuses a symbolic link at the
    // path, so an existing file is never reused.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    // The umask may have narrowed the mode further, even to one the tool could not
    // write: make it exactly the user's.
    Status made = ::fchmod(fd, 0600) == 0 ? Status{} : fail(os_error_text(errno));
    ::close(fd);
    // A file whose mode could not be set is removed, so a failure leaves nothing behind.
    if (!made) ::unlink(path.c_str());
    return made;
}

std::string temp_file_problem(const std::string& error) {
    return "Could not create a temporary file: " + error;
}

Result<Png> read_temp_file(const std::filesystem::path& path) { return read_file_bytes(path); }

void remove_temp_files(const std::filesystem::path& poster, const std::filesystem::path& recording,
                       const std::filesystem::path& converted) {
    // Each removal ignores its error, so paths whose files were never made can be passed
    // unchanged.
    for (const auto* path : {&poster, &recording, &converted}) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

}  // namespace ruvo
