/*
 * Builds the GtkShell with the given extra pages and open_desktop as its desktop loader.
 */
#include "platform/loader/desktop_shell.h"

#include "platform/loader/desktop_loader.h"

namespace ruvo::platform::gtk {

DesktopShell::DesktopShell(std::map<std::string, std::string> extra_pages)
    : GtkShell(std::move(extra_pages), open_desktop) {}

}  // namespace ruvo::platform::gtk
