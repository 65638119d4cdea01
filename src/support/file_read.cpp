/*
 * Reads a whole file through a POSIX descriptor in 64 KiB chunks, into either a byte vector or a
 * string, with one template serving both entry points. A failed open, a failed read or a failed
 * allocation turns into a failure value carrying the system's text. Once the open succeeds, the
 * descriptor is closed on every path.
 */
#include "support/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "support/file_write.h"

namespace ruvo {

namespace {

template <class Bytes>
Result<Bytes> read_whole(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    Bytes bytes;
    int error = 0;
    try {
        struct stat info {};
        // The size is only a hint: if fstat fails or the size is zero, nothing is reserved and the
        // loop still reads until end of file.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                // A read interrupted by a signal is retried rather than reported.
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            if (n == 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    ::close(fd);
    if (error != 0) return fail(os_error_text(error));
    return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
    return read_whole<std::vector<std::uint8_t>>(path);
}

Result<std::string> read_file_text(const std::filesystem::path& path) { return read_whole<std::string>(path); }

}  // namespace ruvo
