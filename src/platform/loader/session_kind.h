#pragma once
// Which desktop session the program's windows live in: an X11 one or a
// Wayland one. Decided once, before GTK opens its display, and known to the
// platform layer only; the core never asks.
#include <string>

namespace ruvo::platform::gtk {

// The GDK backends to allow, from the session's environment: Wayland first
// where a Wayland display is named and GDK_BACKEND does not put X11 before it
// (X11 stays as the fallback when the Wayland display cannot be opened);
// otherwise X11 alone, as on an X11 desktop.
std::string allowed_gdk_backends(const char* wayland_display, const char* gdk_backend);

// Main thread, once GTK has opened its display: notes which kind it is.
void note_opened_display();

// Any thread: whether the display GTK opened is a Wayland one. False before
// it has opened one.
bool on_wayland();

}  // namespace ruvo::platform::gtk
