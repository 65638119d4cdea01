/*
 * Starts a sibling executable from this program's own folder, replacing the current process and
 * keeping its arguments.
 */
#include "hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tool_run.h"

int hand_over_to(const char* name, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return tool_failed("cannot find this program's own file: " + error.message());
    const std::string sibling = (self.parent_path() / name).string();
    execv(sibling.c_str(), argv);
    // Reached only when execv failed; errno still holds its reason.
    return tool_failed("cannot start " + sibling + ": " + std::strerror(errno));
}
