#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "support/result.h"

// The picture as an 8-bit RGB PNG, lossless. Each row gets the filter with the
// smallest sum of magnitudes (libpng's adaptive choice), judged on a sample of
// the row. The rows are filtered and compressed in horizontal bands, one per
// CPU the process may really use (affinity mask and CPU quota), never more:
// each band is a piece of the one zlib stream, primed with the 32 KiB of
// filtered rows before it so that little is lost against one stream. Rows are
// filtered a few at a time into the compressor, never all held at once, and
// the first band's output goes out as it comes (PNG allows many IDAT chunks).
std::vector<std::uint8_t> encode_png(const Image& image);

// How many bands (and so threads) encode_png uses for a picture of that size
// on this process's CPUs: never more than the CPUs, and one for a small
// picture.
int png_band_count(int width, int height);

// encode_png into the file at `path`, written through a temporary file beside
// it and renamed into place: a file that could not be completed leaves
// nothing behind, and an earlier file of that name stays until the new one is
// whole.
ruvo::Status write_png_file(const std::string& path, const Image& image);
