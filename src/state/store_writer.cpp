#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

#include "support/json_writer.h"
#include "state/store_file.h"

namespace ruvo {
namespace {

void append_field(std::string& out, std::string_view indent, std::string_view key) {
    out += indent;
    append_json_string(out, key);
    out += ": ";
}

void append_optional(std::string& out, const std::optional<std::string>& value) {
    if (value)
        append_json_string(out, *value);
    else
        out += "null";
}

void append_entry(std::string& out, const Entry& e) {
    constexpr std::string_view in = "      ";
    out += "    {\n";
    append_field(out, in, "id");
    out += std::to_string(e.id) + ",\n";
    append_field(out, in, "remote_id");
    append_json_string(out, e.remote_id);
    out += ",\n";
    append_field(out, in, "url");
    append_json_string(out, e.url);
    out += ",\n";
    append_field(out, in, "image_url");
    append_json_string(out, e.image_url);
    out += ",\n";
    append_field(out, in, "width");
    out += std::to_string(e.width) + ",\n";
    append_field(out, in, "height");
    out += std::to_string(e.height) + ",\n";
    append_field(out, in, "taken_at");
    out += std::to_string(e.taken_at) + ",\n";
    append_field(out, in, "video");
    out += e.video ? "true" : "false";
    out += "\n    }";
}

std::string os_error(int code) { return std::generic_category().message(code); }

// Creates `dir` and every missing directory above it (mode 0777 less the
// umask); one that already exists is fine.
Status create_dir_all(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    int err = errno;
    if (err == ENOENT && dir.has_relative_path() && dir.parent_path() != dir) {
        if (auto parent = create_dir_all(dir.parent_path()); !parent) return parent;
        if (::mkdir(dir.c_str(), 0777) == 0) return {};
        err = errno;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(os_error(err));
}

Status write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    auto name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                std::to_string(counter.fetch_add(1)) + ".tmp";
    return path.parent_path() / name;
}

}  // namespace

std::string store_to_text(const Store& s) {
    constexpr std::string_view in = "  ";
    std::string out = "{\n";
    append_field(out, in, "open_after");
    out += s.open_after ? "true" : "false";
    out += ",\n";
    append_field(out, in, "area_shortcut");
    append_optional(out, s.area_shortcut);
    out += ",\n";
    append_field(out, in, "full_shortcut");
    append_optional(out, s.full_shortcut);
    out += ",\n";
    append_field(out, in, "video_shortcut");
    append_optional(out, s.video_shortcut);
    out += ",\n";
    append_field(out, in, "annotate_shortcut");
    append_optional(out, s.annotate_shortcut);
    out += ",\n";
    append_field(out, in, "history");
    if (s.history.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < s.history.size(); ++i) {
            append_entry(out, s.history[i]);
            out += i + 1 < s.history.size() ? ",\n" : "\n";
        }
        out += "  ]";
    }
    out += ",\n";
    append_field(out, in, "next_id");
    out += std::to_string(s.next_id);
    out += "\n}";
    return out;
}

Status save_store(const Store& store) {
    if (!store.path) return {};
    const std::filesystem::path& path = *store.path;
    if (auto made = create_dir_all(path.parent_path()); !made) return made;

    // A state.json that may not be written (made read-only, say) refuses the
    // save, as writing it in place would; a new file gets the default mode.
    std::optional<mode_t> kept_mode;
    if (int existing = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); existing >= 0) {
        struct stat st {};
        if (::fstat(existing, &st) == 0) kept_mode = st.st_mode & 07777;
        ::close(existing);
    } else if (errno != ENOENT) {
        return fail(os_error(errno));
    }

    std::string text = store_to_text(store);
    auto temporary = temporary_beside(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(os_error(errno));
    Status written = write_all(fd, text);
    if (written && kept_mode && ::fchmod(fd, *kept_mode) != 0) written = fail(os_error(errno));
    if (written && ::fsync(fd) != 0) written = fail(os_error(errno));
    if (::close(fd) != 0 && written) written = fail(os_error(errno));
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = fail(os_error(errno));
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
