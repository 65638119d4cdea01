/*
 * Decides the desktop session from plain values: the command-line choice, then RUVO_SESSION, then
 * WAYLAND_DISPLAY together with GDK_BACKEND.
 */
#include "session.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Each char goes through unsigned char, so bytes above 127 reach std::tolower as valid values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

std::optional<Session> session_named(std::string_view name) {
    if (name == "x11") return Session::X11;
    if (name == "wayland") return Session::Wayland;
    return std::nullopt;
}

ruvo::Result<Session> choose_session(std::optional<Session> option, const char* handed_down,
                                     const char* wayland_display, const char* gdk_backend) {
    if (option) return *option;
    // An empty RUVO_SESSION counts as unset and falls through to the session's own variables.
    if (handed_down != nullptr && *handed_down != '\0') {
        if (auto named = session_named(handed_down)) return *named;
        return ruvo::fail(std::string("RUVO_SESSION names no session (x11 or wayland): ") + handed_down);
    }
    return wayland_session(wayland_display, gdk_backend) ? Session::Wayland : Session::X11;
}

bool wayland_session(const char* wayland_display, const char* gdk_backend) {
    if (wayland_display == nullptr || *wayland_display == '\0') return false;
    if (gdk_backend == nullptr || *gdk_backend == '\0') return true;
    const std::string_view backends = gdk_backend;
    // Only the first entry of the comma-separated list counts, in any case: "Wayland,x11" and "*"
    // give Wayland, while "x11,wayland" gives X11.
    const std::string first = lower(backends.substr(0, backends.find(',')));
    return first == "wayland" || first == "*";
}
