#pragma once
// Whether an X server is Xwayland: the X side of a Wayland desktop. Run
// rootless, as desktops run it, its root window shows none of the desktop
// (other applications are Wayland clients it never sees), so a picture of the
// screen read from it is black. The screen is then the Wayland compositor's.
// Plain Xlib, for the program and its screenshot tool alike.
typedef struct _XDisplay Display;

namespace ruvo::platform::x11 {

// Xwayland from 23.1 announces itself with its own extension; older ones
// (Debian 12's 22.1) name their RandR outputs "XWAYLAND0", "XWAYLAND1", ...
bool is_xwayland(Display* display);

// The same for the X display the environment names (DISPLAY), on a
// connection of its own; false when it cannot be opened.
bool default_display_is_xwayland();

}  // namespace ruvo::platform::x11
