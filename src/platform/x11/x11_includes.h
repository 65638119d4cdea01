#pragma once
// Xlib through GDK, without Xlib's macro `Status`, which would turn every
// ruvo::Status after it into an int.
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#undef Status
