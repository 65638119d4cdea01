#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "support/result.h"

// The picture as an 8-bit RGB PNG. Each row gets the filter that suits it
// best (the smallest sum of magnitudes, as libpng's adaptive choice), and the
// rows are filtered and compressed in bands on all cores: each band is a piece
// of the one zlib stream, primed with the 32 KiB before it so that little is
// lost against compressing the picture in one go. Lossless.
std::vector<std::uint8_t> encode_png(const Image& image);

// encode_png into a new file at `path`. A file that could not be completed is
// removed.
ruvo::Status write_png_file(const std::string& path, const Image& image);
