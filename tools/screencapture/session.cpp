#include "session.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

bool wayland_session(const char* wayland_display, const char* gdk_backend) {
    if (wayland_display == nullptr || *wayland_display == '\0') return false;
    if (gdk_backend == nullptr || *gdk_backend == '\0') return true;
    const std::string_view backends = gdk_backend;
    const std::string first = lower(backends.substr(0, backends.find(',')));
    return first == "wayland" || first == "*";
}

bool desktop_has_area_dialog(const char* current_desktop) {
    if (current_desktop == nullptr) return false;
    const std::string desktops = lower(current_desktop);
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string name = desktops.substr(start, end - start);
        if (name == "gnome" || name == "kde") return true;
        start = end + 1;
    }
    return false;
}
