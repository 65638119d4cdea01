#pragma once
// Which way this tool reaches the screen, from the environment it was started
// in. Plain functions of the variables' values, so they can be tried alone.
#include <string_view>

// A Wayland session: WAYLAND_DISPLAY is set and GDK_BACKEND, when set, does
// not put another backend first. GDK_BACKEND=x11 keeps the X11 way (through
// Xwayland) for a desktop where that still works better.
bool wayland_session(const char* wayland_display, const char* gdk_backend);

// Whether the desktop's own screenshot dialog lets the user pick an area
// (GNOME's and KDE's portals do), from XDG_CURRENT_DESKTOP: a list separated
// by colons, any case.
bool desktop_has_area_dialog(const char* current_desktop);
