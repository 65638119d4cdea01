/* A screenshot tool that takes no picture: it notes when it started (the
 * monotonic clock, which every process on the computer shares) and its
 * arguments as one line appended to the file named by RUVO_E2E_TOOL_LOG,
 * then ends without writing a file, as when the user presses Esc. Plain C,
 * so that no C++ runtime is loaded before the clock is read. With
 * RUVO_E2E_TOOL_CPU_LOG it also appends the processor time it used in all, in
 * microseconds, to that file last: its start included (the program that
 * started it prepared the new process under its name), which benchmarks count
 * with the starting program's. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int note_cpu_time(const char* log) {
    if (log == NULL || log[0] == '\0') return 0;
    struct timespec used;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 1;
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n", (long long)used.tv_sec * 1000000LL + used.tv_nsec / 1000);
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const int written = write(fd, line, (size_t)n) == (ssize_t)n;
    close(fd);
    return written ? 0 : 1;
}

int main(int argc, char** argv) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* log = getenv("RUVO_E2E_TOOL_LOG");
    if (log == NULL || log[0] == '\0') return 0;

    char line[8192];
    size_t used = (size_t)snprintf(line, sizeof line, "%lld", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    for (int i = 1; i < argc; ++i) {
        const int n = snprintf(line + used, sizeof line - used, " %s", argv[i]);
        if (n < 0 || (size_t)n >= sizeof line - used - 1) return 1;
        used += (size_t)n;
    }
    line[used++] = '\n';

    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const int written = write(fd, line, used) == (ssize_t)used;
    close(fd);
    if (!written) return 1;
    return note_cpu_time(getenv("RUVO_E2E_TOOL_CPU_LOG"));
}
