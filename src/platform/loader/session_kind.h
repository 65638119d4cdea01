#pragma once
// Which desktop session the program's windows live in: an X11 one or a
// Wayland one. Decided once, by the loader, before GTK opens its display, and
// known to the platform layer only; the core never asks.
#include <string>

#include "support/result.h"

namespace ruvo::platform::gtk {

// Set ("x11" or "wayland") to have the program open that desktop alone,
// whatever the session's other variables say: for tests. Read by the loader
// alone.
inline constexpr const char* desktop_override_variable = "RUVO_DESKTOP";

// Where the program names the desktop whose screen its children read ("x11"
// or "wayland") for the programs it starts, such as the screenshot tool: the
// one it opened, except on Xwayland, where the screen is the Wayland
// desktop's.
inline constexpr const char* chosen_desktop_variable = "RUVO_SESSION";

// The GDK backends to allow, from the session's environment: Wayland first
// where a Wayland display is named and GDK_BACKEND does not put X11 before it
// (X11 stays as the fallback when the Wayland display cannot be opened);
// otherwise X11 alone, as on an X11 desktop.
std::string allowed_gdk_backends(const char* wayland_display, const char* gdk_backend);

// The same, unless `forced` (the override's value) names a desktop: then that
// one alone. Fails for a value that names none.
Result<std::string> gdk_backends_to_allow(const char* forced, const char* wayland_display, const char* gdk_backend);

// Main thread, once GTK has opened its display: notes which kind it is.
void note_opened_display(bool wayland);

// Any thread: whether the display GTK opened is a Wayland one. False before
// it has opened one.
bool on_wayland();

}  // namespace ruvo::platform::gtk
