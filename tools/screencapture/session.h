#pragma once
// Which desktop this tool reaches the screen through. The program that starts
// it names the desktop it opened: --session on the command line, or
// RUVO_SESSION in the environment it hands down. Only a tool started by hand
// with neither follows the session's own variables, as GDK would. Plain
// functions of the values, so they can be tried alone.
#include <optional>
#include <string_view>

#include "options.h"
#include "support/result.h"

// "x11" or "wayland"; none for any other name.
std::optional<Session> session_named(std::string_view name);

// The command line's session, else the one handed down, else the one the
// session's variables name (wayland_session). A handed-down value that names
// no session fails: the program that set it meant one.
ruvo::Result<Session> choose_session(std::optional<Session> option, const char* handed_down,
                                     const char* wayland_display, const char* gdk_backend);

// A Wayland session: WAYLAND_DISPLAY is set and GDK_BACKEND, when set, does
// not put another backend first. GDK_BACKEND=x11 keeps the X11 way (through
// Xwayland) for a desktop where that still works better.
bool wayland_session(const char* wayland_display, const char* gdk_backend);
