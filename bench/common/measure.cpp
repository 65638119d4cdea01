// measure OUT COMMAND [ARG...]: runs the command (its output thrown away) and
// appends "WALL_MS CPU_MS PEAK_KIB" to OUT: its wall time, the user and system
// CPU time of all its threads and of every descendant it waited for
// (RUSAGE_CHILDREN of this process), and its largest resident set.
// Exits with the command's status; 127 if it could not start.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure OUT COMMAND [ARG...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 127;
    const auto end = std::chrono::steady_clock::now();
    // The child's own figures include the descendants it waited for; those
    // it did not wait for are counted with it by RUSAGE_CHILDREN here too.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    const double cpu = ms(children.ru_utime) + ms(children.ru_stime);
    const double wall = std::chrono::duration<double, std::milli>(end - start).count();
    if (std::FILE* out = std::fopen(argv[1], "a")) {
        std::fprintf(out, "%.3f %.3f %ld\n", wall, cpu, usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
