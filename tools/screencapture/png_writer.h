#pragma once
#include <string>

#include "image.h"
#include "support/result.h"

// Writes the picture as an 8-bit RGB PNG at zlib level 1: a screenshot is
// written once and read once, so speed beats the last few percent of size.
// A file that could not be completed is removed.
ruvo::Status write_png_file(const std::string& path, const Image& image);
