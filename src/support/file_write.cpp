/*
 * Creates directories, replaces files atomically and removes temporaries left behind by processes
 * that died. replace_file writes into a hidden temporary with a unique name in the target's
 * directory, syncs it and renames it over the target, so the target holds either the old content
 * or the new. remove_stale_temporaries parses the writer's pid back out of such a name and deletes
 * the file only when that process no longer runs. Both directory creators retry upward on ENOENT
 * and accept a directory that already exists.
 */
#include "support/file_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>

namespace ruvo {

namespace {

// write may take fewer bytes than asked, so the loop continues from where it stopped; EINTR is
// retried and any other error ends it.
Status write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// The pid and a process-wide atomic counter keep names distinct across processes and across
// threads of one process: "data.json" in pid 4321 first gives ".data.json.4321.0.tmp".
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    auto name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                std::to_string(counter.fetch_add(1)) + ".tmp";
    return path.parent_path() / name;
}

// The process id in ".<name>.<pid>.<n>.tmp" when `file` is such a name for
// one of `names`; zero when it is not.
pid_t temporary_owner(std::string_view file, std::initializer_list<std::string_view> names) {
    constexpr std::string_view suffix = ".tmp";
    if (file.size() < 1 + suffix.size() || file.front() != '.' || !file.ends_with(suffix)) return 0;
    // Trace: ".links.77.3.tmp" with names {"links"} gives rest "links.77.3", then numbers "77.3",
    // pid text "77" and count "3", and returns 77.
    std::string_view rest = file.substr(1, file.size() - 1 - suffix.size());  // <name>.<pid>.<n>
    for (std::string_view name : names) {
        // The size test makes sure something follows "<name>.", so that slicing past the dot stays
        // in range.
        if (rest.size() <= name.size() + 1 || !rest.starts_with(name) || rest[name.size()] != '.') continue;
        std::string_view numbers = rest.substr(name.size() + 1);  // <pid>.<n>
        const auto dot = numbers.find('.');
        if (dot == std::string_view::npos) continue;
        const std::string_view pid_text = numbers.substr(0, dot), count = numbers.substr(dot + 1);
        auto all_digits = [](std::string_view t) {
            return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (!all_digits(pid_text) || !all_digits(count)) continue;
        pid_t pid = 0;
        // from_chars fails on digits too large for pid_t; those names and a pid of zero are left
        // alone.
        if (std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid).ec != std::errc{} || pid <= 0)
            continue;
        return pid;
    }
    return 0;
}

// Signal 0 only checks that the process exists. EPERM means it exists but belongs to someone else,
// so it counts as running and its file is kept.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& dir, std::initializer_list<std::string_view> names) {
    std::error_code error;
    // Any error while listing quietly ends the scan.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const pid_t owner = temporary_owner(it->path().filename().native(), names);
        // A name with this process's own pid is skipped, because this process may be writing that
        // temporary right now.
        if (owner == 0 || owner == ::getpid() || process_runs(owner)) continue;
        // unlink, not a recursive delete: a directory of that name is not ours.
        ::unlink(it->path().c_str());
    }
}

std::string os_error_text(int code) { return std::generic_category().message(code); }

Status create_dir_all(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    int err = errno;
    // ENOENT means a parent is missing: that parent is made first, and then the mkdir is tried
    // again. The parent_path check stops the recursion at the root.
    if (err == ENOENT && dir.has_relative_path() && dir.parent_path() != dir) {
        if (auto parent = create_dir_all(dir.parent_path()); !parent) return parent;
        if (::mkdir(dir.c_str(), 0777) == 0) return {};
        err = errno;
    }
    struct stat st {};
    // mkdir also fails when the name already exists, whether it was there before or another
    // process just made it; stat then accepts it only if it is a directory.
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(os_error_text(err));
}

namespace {

// Makes `dir` and the missing directories above it with mode 0700 (set again
// after mkdir, which the umask may have narrowed); existing ones stay as they are.
Status make_private_dirs(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) return ::chmod(dir.c_str(), 0700) == 0 ? Status{} : fail(os_error_text(errno));
    int err = errno;
    if (err == ENOENT && dir.has_relative_path() && dir.parent_path() != dir) {
        if (auto parent = make_private_dirs(dir.parent_path()); !parent) return parent;
        if (::mkdir(dir.c_str(), 0700) == 0) return ::chmod(dir.c_str(), 0700) == 0 ? Status{} : fail(os_error_text(errno));
        err = errno;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(os_error_text(err));
}

}  // namespace

Status create_private_dir(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    if (auto made = make_private_dirs(dir); !made) return made;
    // One that was there already may give the group and others more than
    // they should have.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(os_error_text(errno));
    // Clears the group and other bits, keeps the owner and special bits, and adds 0700: 0755
    // becomes 0700 and 02775 becomes 02700.
    const mode_t wanted = (st.st_mode & 07777 & ~static_cast<mode_t>(077)) | 0700;
    if ((st.st_mode & 07777) != wanted && ::chmod(dir.c_str(), wanted) != 0) return fail(os_error_text(errno));
    return {};
}

Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
    // Opening the target for writing first makes a read-only target fail here with the system's
    // error; a missing target is fine and is created by the rename.
    if (int existing = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); existing >= 0) {
        ::close(existing);
    } else if (errno != ENOENT) {
        return fail(os_error_text(errno));
    }

    auto temporary = temporary_beside(path);
    // O_EXCL fails instead of writing into a file that already has this name.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    Status written = write_all(fd, bytes);
    // Exactly 0600: the umask may have taken the owner's own bits.
    if (written && ::fchmod(fd, 0600) != 0) written = fail(os_error_text(errno));
    // Syncing before the rename puts the data on disk before the name points at it.
    if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
    // A failing close is reported only when nothing failed earlier, so the first error is the one
    // returned.
    if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = fail(os_error_text(errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // Make the rename itself durable; a failure here leaves a whole file either way.
    auto dir_path = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (int dir = ::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace ruvo
