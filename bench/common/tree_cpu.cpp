// tree-cpu [--settle SECONDS] [--skip NAME] PID...: prints one line with, for
// each PID, the CPU time in microseconds (user and system) that the process
// and its living descendants have used so far: every thread, those that have
// ended included (each process's CPU clock). Processes named NAME (their
// first 15 characters, as the kernel keeps them) and processes that have ended
// but were not waited for yet are left out; a benchmark counts a short-lived
// child from the child's own report.
// --settle waits first, up to SECONDS, until no thread of any of the trees is
// running or waiting for a processor in three looks 2 ms apart, so that what
// the processes do in answer to something is over. Exits 1 when they did not
// settle in time (the figures are still printed), 2 on bad arguments.
#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The command name and the state letter of /proc/PID/stat or of one thread's
// stat: "PID (NAME) STATE ...", where NAME may hold spaces and parentheses.
bool read_stat(const std::string& path, std::string& name, char& state) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return false;
    name = line.substr(open + 1, close - open - 1);
    state = line[close + 2];
    return true;
}

std::vector<int> children_of(int pid) {
    std::vector<int> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return children;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/children");
        int child = 0;
        while (in >> child) children.push_back(child);
    }
    closedir(dir);
    return children;
}

// Whether a thread of the process is running or waiting for a processor (R),
// or in an uninterruptible wait (D), which ends in work as well.
bool has_busy_thread(int pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return false;
    bool busy = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string name;
        char state = 0;
        if (read_stat(tasks + "/" + entry->d_name + "/stat", name, state) && (state == 'R' || state == 'D')) busy = true;
    }
    closedir(dir);
    return busy;
}

struct Tree {
    long long cpu_us = 0;
    bool busy = false;
};

void walk(int pid, const std::string& skip, bool self_is_root, Tree& tree) {
    std::string name;
    char state = 0;
    if (!read_stat("/proc/" + std::to_string(pid) + "/stat", name, state)) return;  // ended meanwhile
    const bool counted = state != 'Z' && state != 'X' && (self_is_root || skip.empty() || name != skip);
    if (counted) {
        clockid_t clock;
        timespec used{};
        if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &used) == 0) {
            tree.cpu_us += static_cast<long long>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
        }
        if (has_busy_thread(pid)) tree.busy = true;
    }
    for (const int child : children_of(pid)) walk(child, skip, false, tree);
}

std::vector<Tree> measure(const std::vector<int>& roots, const std::string& skip) {
    std::vector<Tree> trees(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) walk(roots[i], skip, true, trees[i]);
    return trees;
}

bool any_busy(const std::vector<Tree>& trees) {
    for (const Tree& tree : trees)
        if (tree.busy) return true;
    return false;
}

double now_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    double settle = -1;
    std::string skip;
    std::vector<int> roots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settle = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc) {
            skip = std::string(argv[++i]).substr(0, 15);
        } else {
            char* end = nullptr;
            const long pid = std::strtol(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0' || pid <= 0) {
                std::fprintf(stderr, "usage: tree-cpu [--settle SECONDS] [--skip NAME] PID...\n");
                return 2;
            }
            roots.push_back(static_cast<int>(pid));
        }
    }
    if (roots.empty()) {
        std::fprintf(stderr, "usage: tree-cpu [--settle SECONDS] [--skip NAME] PID...\n");
        return 2;
    }
    int status = 0;
    std::vector<Tree> trees = measure(roots, skip);
    if (settle >= 0) {
        const double deadline = now_s() + settle;
        const timespec pause{0, 2000000};
        for (int quiet = any_busy(trees) ? 0 : 1; quiet < 3;) {
            if (now_s() > deadline) {
                std::fprintf(stderr, "tree-cpu: the processes did not settle within %.1f s\n", settle);
                status = 1;
                break;
            }
            nanosleep(&pause, nullptr);
            trees = measure(roots, skip);
            quiet = any_busy(trees) ? 0 : quiet + 1;
        }
    }
    std::ostringstream line;
    for (std::size_t i = 0; i < trees.size(); ++i) line << (i ? " " : "") << trees[i].cpu_us;
    std::printf("%s\n", line.str().c_str());
    return status;
}
