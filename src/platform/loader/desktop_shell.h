#pragma once
// The shell with this build's desktop loader: the program's, and the one
// tests run on their own.
#include <map>
#include <string>

#include "platform/gtk/gtk_shell.h"

namespace ruvo::platform::gtk {

class DesktopShell final : public GtkShell {
public:
    // extra_pages: served beside the carried pages (path -> contents), for tests.
    explicit DesktopShell(std::map<std::string, std::string> extra_pages = {});
};

}  // namespace ruvo::platform::gtk
