/*
 * Builds test files as byte vectors: a decodable RGBA PNG through libpng, a bare PNG header of a
 * chosen length, and an MP4 laid out by hand. The MP4 comes from nested boxes, each a big-endian
 * 32-bit size, a four-letter type and a payload. A tkhd box with the frame size is wrapped in trak
 * to make each track.
 */
#include "flows/capture/fixtures.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace ruvo::test {

namespace {

// libpng output callback: appends each block libpng writes to the Bytes vector set as the io
// pointer in make_png.
void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void put_be32(Bytes& out, std::uint32_t v) {
    // Writes the most significant byte first, so 0x01020304 becomes 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_be16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

Bytes box(const char* type, const Bytes& payload) {
    Bytes out;
    // The size includes the 8-byte header, so a tkhd payload of 84 bytes gives a box size of 92.
    put_be32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes track(std::uint16_t width, std::uint16_t height) {
    // 76 zero bytes plus four 16-bit fields make an 84-byte payload. Each dimension is written as
    // its integer part followed by a zero fraction.
    Bytes tkhd(76, 0);  // version 0 fields, then width and height as 16.16
    put_be16(tkhd, width);
    put_be16(tkhd, 0);
    put_be16(tkhd, height);
    put_be16(tkhd, 0);
    return box("trak", box("tkhd", tkhd));
}

}  // namespace

Bytes make_png(std::uint32_t width, std::uint32_t height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On any error libpng jumps back here. The structs are freed and a C++ exception is thrown
    // instead.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("could not write the fixture PNG");
    }
    png_set_write_fn(png, &out, write_to_vector, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row length is computed in size_t, so width * 4 cannot wrap as 32-bit arithmetic would.
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Channels wrap when cast to a byte, so at x = 300 the red value is 44.
            row[x * 4 + 0] = static_cast<std::uint8_t>(x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y);
            row[x * 4 + 2] = 200;
            row[x * 4 + 3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes make_png_header(std::uint32_t width, std::uint32_t height, std::size_t total) {
    // The 16 fixed leading bytes end with the IHDR tag. Width and height follow at offsets 16 and
    // 20, so any total below 24 cuts them off when the vector is resized.
    Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    put_be32(out, width);
    put_be32(out, height);
    out.resize(total, 0);
    return out;
}

Bytes make_mp4(std::uint64_t duration_ms, std::uint16_t width, std::uint16_t height) {
    Bytes mvhd(12, 0);  // version 0, flags, creation and modification time
    // With a timescale of 1000 the duration is in milliseconds, so 7000 is seven seconds.
    put_be32(mvhd, 1000);
    put_be32(mvhd, static_cast<std::uint32_t>(duration_ms));
    mvhd.resize(100, 0);

    Bytes moov_payload = box("mvhd", mvhd);
    // The first track has a 0 × 0 frame, as a sound track would; the second carries the video
    // size.
    for (const Bytes& part : {track(0, 0), track(width, height)})
        moov_payload.insert(moov_payload.end(), part.begin(), part.end());

    Bytes out = box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
    Bytes mdat = box("mdat", Bytes(4096, 0x55));
    Bytes moov = box("moov", moov_payload);
    out.insert(out.end(), mdat.begin(), mdat.end());
    // The boxes go in the order ftyp, mdat, moov, so a reader must skip the 4096-byte media box to
    // reach moov.
    out.insert(out.end(), moov.begin(), moov.end());
    return out;
}

}  // namespace ruvo::test
