// A screenshot tool that takes no picture: it notes when it started (the
// monotonic clock, which every process on the computer shares) and its
// arguments as one line appended to the file named by RUVO_E2E_TOOL_LOG,
// then ends without writing a file, as when the user presses Esc.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* log = std::getenv("RUVO_E2E_TOOL_LOG");
    if (log == nullptr || log[0] == '\0') return 0;
    std::string line = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    line += "\n";
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written ? 0 : 1;
}
