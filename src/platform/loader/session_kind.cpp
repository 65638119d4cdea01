/*
 * Turns the session's environment into the list of GDK backends to allow, and records which kind
 * of display GTK opened so that any thread can ask.
 */
#include "platform/loader/session_kind.h"

#include <atomic>
#include <string_view>

namespace ruvo::platform::gtk {

namespace {

// Atomic, stored with release on the main thread and loaded with acquire, because on_wayland may
// run on any thread. It stays false until a display is noted.
std::atomic<bool> wayland_display_open{false};

// Whether a comma-separated GDK_BACKEND list names X11 before Wayland ("*"
// stands for GDK's own order, which tries Wayland first).
bool x11_comes_first(std::string_view list) {
    // Each entry is trimmed of spaces, and the first one that names x11, wayland or * decides. "
    // x11 ,wayland" gives true, "wayland,x11" gives false, and "foo" gives true.
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        if (entry == "x11") return true;
        if (entry == "wayland" || entry == "*") return false;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    // Names neither: GDK could open neither of the two; X11 keeps today's error.
    return true;
}

}  // namespace

std::string allowed_gdk_backends(const char* wayland_display, const char* gdk_backend) {
    const bool named = wayland_display != nullptr && wayland_display[0] != '\0';
    // With no Wayland display named, only X11 is allowed, whatever GDK_BACKEND says.
    if (!named) return "x11";
    if (gdk_backend != nullptr && gdk_backend[0] != '\0' && x11_comes_first(gdk_backend)) return "x11";
    return "wayland,x11";
}

Result<std::string> gdk_backends_to_allow(const char* forced, const char* wayland_display, const char* gdk_backend) {
    // An empty override counts as unset.
    if (forced == nullptr || forced[0] == '\0') return allowed_gdk_backends(wayland_display, gdk_backend);
    const std::string_view name = forced;
    if (name == "x11" || name == "wayland") return std::string(name);
    return fail(std::string(desktop_override_variable) + " names no desktop (x11 or wayland): " + forced);
}

void note_opened_display(bool wayland) { wayland_display_open.store(wayland, std::memory_order_release); }

bool on_wayland() { return wayland_display_open.load(std::memory_order_acquire); }

}  // namespace ruvo::platform::gtk
