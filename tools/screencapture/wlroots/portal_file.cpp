/*
 * Opens the portal's picture file once and checks the open descriptor itself, so the file that
 * passes the checks is the file that is read. A symbolic link, a file that is not regular, a file
 * of another owner, or a file others may access in a folder others may write to is refused with
 * its reason; otherwise the whole file is read into memory.
 */
#include "portal_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

ruvo::Error refused(const std::string& path, const std::string& why) {
    return ruvo::fail("refused the desktop's picture " + path + ": " + why);
}

}  // namespace

ruvo::Result<std::vector<std::uint8_t>> read_portal_picture_file(const std::string& path) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic
        // link.
        if (errno == ELOOP) return refused(path, "it is a symbolic link");
        return ruvo::fail("cannot open the desktop's picture " + path + ": " + std::strerror(errno));
    }
    // Closes the descriptor on every return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return ruvo::fail("cannot inspect the desktop's picture " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refused(path, "it is not a regular file");
    if (st.st_uid != geteuid()) return refused(path, "it belongs to another user");
    // The folder is checked only when group or others have some permission on the file.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        struct stat folder {};
        const std::string parent = std::filesystem::path(path).parent_path().string();
        // A bare file name has an empty parent, which stands for the current directory.
        if (stat(parent.empty() ? "." : parent.c_str(), &folder) != 0)
            return refused(path, "its folder cannot be inspected");
        if (folder.st_uid != geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return refused(path, "it lies in a shared folder and other users can read or change it");
    }

    std::vector<std::uint8_t> bytes;
    // The size only reserves room; the loop reads until end of file, retrying reads that a signal
    // interrupts.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ruvo::fail("cannot read the desktop's picture " + path + ": " + std::strerror(errno));
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}
