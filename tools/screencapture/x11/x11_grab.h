#pragma once
#include <string>

#include "image.h"
#include "support/result.h"

// Copies a rectangle of the root window (physical pixels, inside the screen)
// with XShmGetImage when the server offers shared memory to this client, else
// XGetImage.
ruvo::Result<Image> grab_root(const PixelRect& rect);

// The root window's size in physical pixels.
PixelRect root_rect();
