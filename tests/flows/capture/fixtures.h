#pragma once
// Pictures and recordings made in memory, so that every test owns its files.
#include <cstdint>
#include <vector>

namespace ruvo::test {

using Bytes = std::vector<std::uint8_t>;

// A real, decodable RGBA PNG whose pixel (x, y) is (x, y, 200, 255).
Bytes make_png(std::uint32_t width, std::uint32_t height);

// Only a header that passes the PNG header check, of exactly `total` bytes
// (at least 24); not decodable.
Bytes make_png_header(std::uint32_t width, std::uint32_t height, std::size_t total);

// The box structure of a converted recording: ftyp, a media-data box, then
// moov with mvhd (timescale 1000) and a sound and a video track.
Bytes make_mp4(std::uint64_t duration_ms, std::uint16_t width, std::uint16_t height);

}  // namespace ruvo::test
