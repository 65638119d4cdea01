#pragma once
// A mutator for PNG inputs: libpng refuses a chunk whose CRC does not match
// and a zlib stream whose checksum does not, so plain byte mutations rarely get
// past the first chunk. This one mutates either the bytes (then writes every
// complete chunk's CRC again) or the uncompressed image data (then compresses
// it again into one IDAT chunk).
#include <cstddef>
#include <cstdint>

namespace ruvo::fuzz {

std::size_t mutate_png(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned int seed);

// Writes the CRC of every complete chunk after the signature; returns `size`.
std::size_t fix_png_crcs(std::uint8_t* data, std::size_t size);

}  // namespace ruvo::fuzz
