#pragma once
// A busy desktop to measure pictures on: flat panels, title bars, lines of
// small glyphs, a gradient wallpaper and a noisy photo, laid out for any size
// (the layout of 3840 x 2160, scaled).
#include <cstdint>
#include <string>
#include <vector>

namespace ruvo::bench {

// RGB, 3 bytes a pixel, rows top to bottom.
std::vector<std::uint8_t> busy_screen_rgb(int width, int height);

// The same picture as a PNG file (libpng defaults); false on failure.
bool write_busy_screen_png(int width, int height, const std::string& path);

}  // namespace ruvo::bench
