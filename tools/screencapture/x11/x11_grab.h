#pragma once
#include <string>

#include "image.h"
#include "support/result.h"

// Xlib's display, declared as Xlib does, so that this header brings no Xlib
// macros along.
typedef struct _XDisplay Display;

// Plain Xlib: it works on its own connection and on the one GDK opened.
// Copies a rectangle of the root window (physical pixels, inside the screen)
// with XShmGetImage when the server offers shared memory to this client, else
// XGetImage.
ruvo::Result<Image> grab_root(Display* dpy, const PixelRect& rect);

// The root window's size in physical pixels.
PixelRect root_rect(Display* dpy);
