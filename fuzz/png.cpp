// The PNG header check and the decoder on arbitrary bytes, mutated by a
// mutator that keeps chunk CRCs and the zlib stream valid, up to the decoder's
// real limits: targets.txt runs it with a small memory limit and time-out, so
// a picture that costs more than its file can hold is a finding. Properties: a
// decoded picture has the size the header check read, when that check passes,
// holds exactly four bytes for each of its pixels, and the file holds enough
// data for it (deflate makes at most 1032 bytes of one).
#include "fuzz/png_chunks.h"
#include "fuzz/property.h"
#include "support/png.h"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return ruvo::fuzz::mutate_png(data, size, max_size, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const auto bytes = fuzz::bytes_of(data, size);
    const auto header = png_header_size(bytes);
    if (header) RUVO_FUZZ_EXPECT(size >= 24 && header->width != 0 && header->height != 0);

    auto decoded = decode_png_rgba(bytes);
    if (!decoded) {
        RUVO_FUZZ_EXPECT(!decoded.error().empty());
        return 0;
    }
    // The decoder may take a file the header check refuses (libpng lets an
    // ancillary chunk stand before IHDR); the program checks the header first.
    if (header) RUVO_FUZZ_EXPECT(header->width == decoded->width && header->height == decoded->height);
    RUVO_FUZZ_EXPECT(decoded->rgba.size() == std::size_t{decoded->width} * decoded->height * 4);
    RUVO_FUZZ_EXPECT(decoded->width <= PNG_MAX_SIDE && decoded->height <= PNG_MAX_SIDE);
    // At least one bit for each pixel came out of the file's data.
    RUVO_FUZZ_EXPECT(std::uint64_t{decoded->width} * decoded->height / 8 <= std::uint64_t{size} * 1032);
    return 0;
}
