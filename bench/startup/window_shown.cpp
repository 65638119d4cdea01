// window-shown CLASS COMMAND [ARG...]: starts the command and watches the X
// display until a window of that WM_CLASS (instance or class name, any case)
// is viewable; then prints "WALL_MS CPU_MS PID": the time since the start, the
// CPU time of the command's whole process tree so far (every thread, every
// descendant, and the descendants it already reaped), and the command's
// process id. Stays until the command ends and exits with its status; 1 if no
// such window came within 60 s (the command is then ended).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

bool has_class(Display* display, Window window, const char* wanted) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    const bool match = (hint.res_name && strcasecmp(hint.res_name, wanted) == 0) ||
                       (hint.res_class && strcasecmp(hint.res_class, wanted) == 0);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// A viewable window of that class among the children of `parent`, down to
// `depth` levels (window managers put each window in a frame of their own).
bool shown(Display* display, Window parent, const char* wanted, int depth) {
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        found = has_class(display, children[i], wanted) || (depth > 1 && shown(display, children[i], wanted, depth - 1));
    }
    if (children) XFree(children);
    return found;
}

struct Times {
    long pid = 0, ppid = 0;
    double ticks = 0;  // user + system, of the process and its reaped children
};

std::vector<Times> all_processes() {
    std::vector<Times> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        std::vector<std::string> f;
        while (fields >> field) f.push_back(field);
        if (f.size() < 15) continue;
        // After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
        Times t;
        t.pid = std::atol(entry->d_name);
        t.ppid = std::atol(f[1].c_str());
        t.ticks = std::atof(f[11].c_str()) + std::atof(f[12].c_str()) + std::atof(f[13].c_str()) + std::atof(f[14].c_str());
        out.push_back(t);
    }
    closedir(proc);
    return out;
}

double tree_cpu_ms(pid_t root) {
    const auto processes = all_processes();
    std::multimap<long, const Times*> children;
    for (const auto& p : processes) children.emplace(p.ppid, &p);
    double ticks = 0;
    std::vector<long> todo = {root};
    while (!todo.empty()) {
        const long pid = todo.back();
        todo.pop_back();
        for (const auto& p : processes)
            if (p.pid == pid) ticks += p.ticks;
        auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it) todo.push_back(it->second->pid);
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Windows come and go while the tree is read: a window gone by the time it
// is asked about is no error here.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-shown CLASS COMMAND [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window-shown: no X display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    const Window root = DefaultRootWindow(display);
    bool found = false;
    while (!found) {
        found = shown(display, root, argv[1], 3);
        if (found) break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "window-shown: %s ended before its window showed\n", argv[2]);
            return 1;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            std::fprintf(stderr, "window-shown: no window of class %s within 60 s\n", argv[1]);
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f %.1f %d\n", wall, tree_cpu_ms(child), int(child));
    std::fflush(stdout);
    XCloseDisplay(display);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
