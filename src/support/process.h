#pragma once
// Running another program with an exact argument vector: no shell, nothing
// re-parsed, so a path with spaces or quotes is passed as it is.
#include <string>
#include <vector>

#include "support/result.h"

namespace ruvo {

enum class Stdio {
    Inherit,  // the caller's own descriptor
    Null,     // the null device
};

struct ProcessOptions {
    Stdio in = Stdio::Inherit;
    Stdio out = Stdio::Inherit;
    Stdio err = Stdio::Inherit;
    // Look a program name without a slash up in PATH. Off, the program is a path.
    bool search_path = false;
};

struct ExitStatus {
    bool exited = false;  // ended by returning from main or exit()
    int code = 0;         // its exit code, when it exited
    int signal = 0;       // the signal that ended it, when it did not
    bool success() const { return exited && code == 0; }
};

// Starts `program` with argv = program, then `args`. The child gets the caller's
// environment, default signal handling, an empty signal mask and none of the
// caller's descriptors beyond 0, 1 and 2. Gives the child's process id, or the
// system's error text when it could not be started (for example "No such file
// or directory").
Result<int> start_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// Waits for a started child to end.
Result<ExitStatus> wait_process(int pid);

// Asks a started child to end (SIGTERM) and waits for it.
void end_process(int pid);

// start_process, then wait_process.
Result<ExitStatus> run_process(const std::string& program, const std::vector<std::string>& args,
                               const ProcessOptions& options = {});

}  // namespace ruvo
