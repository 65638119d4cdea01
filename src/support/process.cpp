/*
 * Runs other programs through posix_spawn and reaps them with waitpid. SpawnSetup owns the spawn
 * attributes and file actions for one call. Its constructor initialises them, prepare fills them
 * in from ProcessOptions, and its destructor releases whatever was initialised. start_process
 * returns the child's pid. run_process follows that with wait_process, and end_process sends
 * SIGTERM before waiting.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace ruvo {

namespace {

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
public:
    // The success of each init is recorded so the destructor releases only what was set up.
    // prepare reports ENOMEM if either init failed.
    SpawnSetup() {
        attr_ok_ = posix_spawnattr_init(&attr_) == 0;
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attr_ok_) posix_spawnattr_destroy(&attr_);
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(const ProcessOptions& options) {
        if (!attr_ok_ || !actions_ok_) return ENOMEM;
        // The caller may ignore SIGPIPE or block signals; the child starts clean.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        // The set and the mask take effect only with the flags below. Together they return every
        // signal to its default action and block none in the child.
        if (int e = posix_spawnattr_setsigdefault(&attr_, &all)) return e;
        if (int e = posix_spawnattr_setsigmask(&attr_, &none)) return e;
        if (int e = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) return e;
        if (int e = redirect(options.in, STDIN_FILENO, O_RDONLY)) return e;
        if (int e = redirect(options.out, STDOUT_FILENO, O_WRONLY)) return e;
        if (int e = redirect(options.err, STDERR_FILENO, O_WRONLY)) return e;
        // Descriptors the caller opened without close-on-exec stay with the caller.
        return posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }

    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    // Any mode but Inherit opens /dev/null on that descriptor in the child. The mode argument 0 is
    // unused without O_CREAT.
    int redirect(Stdio mode, int fd, int flags) {
        if (mode == Stdio::Inherit) return 0;
        return posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0);
    }

    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attr_ok_ = false;
    bool actions_ok_ = false;
};

}  // namespace

Result<int> start_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    // argv[0] is the program, then come the args and then the terminating null, which is why two
    // extra slots are reserved.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (int e = setup.prepare(options)) return fail(std::strerror(e));
    pid_t pid = 0;
    // glibc reports a failed exec (missing file, no permission) as the result.
    int e = options.search_path
                ? posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
    if (e != 0) return fail(std::strerror(e));
    return static_cast<int>(pid);
}

Result<ExitStatus> wait_process(int pid) {
    int status = 0;
    // A signal that interrupts the wait restarts it. Any other failure, such as a pid that is not
    // a child, becomes the error text.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(std::strerror(errno));
    }
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// The result of kill is ignored. The wait blocks until the child ends, and its outcome or failure
// is dropped.
void end_process(int pid) {
    ::kill(pid, SIGTERM);
    (void)wait_process(pid);
}

Result<ExitStatus> run_process(const std::string& program, const std::vector<std::string>& args,
                               const ProcessOptions& options) {
    auto pid = start_process(program, args, options);
    if (!pid) return fail(pid.error());
    return wait_process(*pid);
}

}  // namespace ruvo
