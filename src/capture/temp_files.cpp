#include "capture/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "support/uuid.h"

namespace ruvo {

std::filesystem::path temp_dir_for(const char* tmpdir) {
    if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    return "/tmp";
}

std::filesystem::path temp_dir() { return temp_dir_for(std::getenv("TMPDIR")); }

std::filesystem::path temp_capture_path(std::string_view ext) {
    std::string name = "screen-ruvo-" + uuid_v4() + ".";
    name += ext;
    return temp_dir() / name;
}

Result<Png> read_temp_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    Png bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(std::strerror(e));
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

void remove_temp_files(const std::filesystem::path& poster, const std::filesystem::path& recording,
                       const std::filesystem::path& converted) {
    for (const auto* path : {&poster, &recording, &converted}) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

}  // namespace ruvo
