#pragma once
// The Linux desktop behind the platform interface: GTK 3 + WebKitGTK windows
// and pages, Ayatana AppIndicator tray, libsecret keychain (gtk/), and the
// parts of the X11 or the Wayland desktop (x11/, wayland/), whichever the
// loader picks when GTK opens its display. This header pulls in no GTK header.
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace ruvo::platform {

struct GtkPlatformOptions {
    // Pages served beside the program's carried ones (path without leading
    // slash -> contents; content type by extension). For tests.
    std::map<std::string, std::string> extra_pages;
};

class GtkPlatform {
public:
    virtual ~GtkPlatform() = default;
    // The four interfaces; they live as long as this object.
    virtual Platform platform() = 0;
};

// Constructs the backend on the calling thread, which is taken as the main
// thread; nothing touches the display until Shell::run.
std::unique_ptr<GtkPlatform> make_gtk_platform(GtkPlatformOptions options = {});

}  // namespace ruvo::platform
