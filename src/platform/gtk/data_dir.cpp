/*
 * Picks the data directory by the XDG rules, appending the program id to the first usable base.
 */
#include "platform/gtk/data_dir.h"

namespace ruvo::platform::gtk {

namespace {

// Null, empty and relative values all fail this test.
bool usable(const char* dir) { return dir != nullptr && dir[0] == '/'; }

}  // namespace

Result<std::filesystem::path> resolve_data_dir(const char* xdg_data_home, const char* home) {
    if (usable(xdg_data_home)) return std::filesystem::path(xdg_data_home) / program_id;
    if (usable(home)) return std::filesystem::path(home) / ".local" / "share" / program_id;
    return fail("cannot find the data directory: neither XDG_DATA_HOME nor HOME names an absolute directory");
}

}  // namespace ruvo::platform::gtk
