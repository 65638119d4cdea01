// wait-line FILE N SECONDS: waits until FILE holds at least N lines (it may
// not exist yet), then prints line N. Woken by the file system's change
// notices rather than by looking again and again, so that it takes no
// processor time from what it waits for. Exits 1 when SECONDS pass first.
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool nth_line(const std::string& path, long n, std::string& line) {
    std::ifstream in(path);
    long count = 0;
    std::string text;
    while (std::getline(in, text)) {
        // A line counts once its newline is there: the writer may be midway.
        if (in.eof()) break;
        if (++count == n) {
            line = text;
            return true;
        }
    }
    return false;
}

double seconds_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::atol(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: wait-line FILE N SECONDS\n");
        return 2;
    }
    const std::string path = argv[1];
    const long n = std::atol(argv[2]);
    const double deadline = seconds_now() + std::atof(argv[3]);
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int notes = inotify_init1(IN_CLOEXEC);
    if (notes < 0 || inotify_add_watch(notes, dir.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        std::perror("wait-line: inotify");
        return 2;
    }
    std::string line;
    for (;;) {
        if (nth_line(path, n, line)) {
            std::printf("%s\n", line.c_str());
            return 0;
        }
        const double left = deadline - seconds_now();
        if (left <= 0) return 1;
        pollfd p{notes, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0) {
            char buffer[4096];
            (void)!read(notes, buffer, sizeof buffer);
        }
    }
}
