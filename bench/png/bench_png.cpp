// PNG pictures of a busy 3840 x 2160 desktop, in interleaved rounds:
// - encoding: the screenshot tool's encode_png beside libpng at level 2 with
//   its adaptive filters (what scrot writes through imlib2), time and size,
//   also of a 1920 x 1080 desktop, where fewer rows share out the threads;
// - decoding: our decode_png_rgba (libpng expanding to 8 bits, our RGBA
//   conversion) beside a plain libpng read of the RGB rows, the floor for
//   anything built on libpng, for the tool's file and for libpng's defaults.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "busy_screen.h"
#include "paired.h"
#include "png_writer.h"
#include "support/png.h"

#ifdef RUVO_BENCH_SPNG
#include <spng.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
// The decode paths read into buffers of exactly this size, so every picture they are given must be
// 3840 x 2160.
constexpr int kWidth = 3840, kHeight = 2160;

constexpr int kHdWidth = 1920, kHdHeight = 1080;

// Packed RGB, 3 bytes per pixel, row after row, which is the layout that tool_image and encode
// index into.
Bytes screenshot_pixels() { return ruvo::bench::busy_screen_rgb(kWidth, kHeight); }

// Packs each RGB triple into one 32-bit word as 0x00RRGGBB; for example, bytes 0x12, 0x34, 0x56
// become 0x00123456. Image exposes its pixels through a const pointer, so the fill casts the const
// away.
Image tool_image(const Bytes& rgb, int width = kWidth, int height = kHeight) {
    Image image = Image::allocate(width, height);
    auto* pixels = const_cast<std::uint32_t*>(image.pixels);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
        pixels[i] = std::uint32_t(rgb[i * 3]) << 16 | std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return image;
}

// Encodes in memory with libpng at the given zlib level. No png_set_filter call is made, so libpng
// picks its filters per row. The rows point straight into rgb with no copy, so rgb must outlive
// the call.
Bytes encode(const Bytes& rgb, int level, int width = kWidth, int height = kHeight) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    // libpng reports errors by longjmp back to this point, and that return becomes the exception.
    // It has to come after the rows are built and before any libpng call that can fail.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("encode failed");
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            // The write callback appends each chunk libpng emits to the vector passed as the io
            // pointer. No flush callback is given.
            auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        nullptr);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    // With the rows attached through png_set_rows, this one call writes the header, every row and
    // the end chunk, applying no transforms.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Holds the 4K picture in each form the benchmarks and the checks in main compare.
struct Fixture {
    Bytes rgb;
    Image image;     // the same pixels as the screenshot tool holds them
    Bytes tool;      // as our screenshot tool writes
    Bytes defaults;  // libpng's defaults
    Bytes scrot_like;  // libpng at level 2 with adaptive filters
};

// The function-local static builds the picture and its three encodings once, on first use. main's
// checks touch it before any timing, so no timed run pays for it. Level 6 is zlib's default level
// and level 2 is the cheaper comparison.
const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture out;
        out.rgb = screenshot_pixels();
        out.image = tool_image(out.rgb);
        out.tool = encode_png(out.image);
        out.defaults = encode(out.rgb, 6);
        out.scrot_like = encode(out.rgb, 2);
        return out;
    }();
    return f;
}

// The 1920 x 1080 desktop, for the encoders alone.
struct HdFixture {
    Bytes rgb;
    Image image;
};

// Built lazily like fixture(). Only the source forms are kept here, because main encodes the 1080p
// files itself and the benchmarks encode them on every iteration.
const HdFixture& hd_fixture() {
    static const HdFixture f = [] {
        HdFixture out;
        out.rgb = ruvo::bench::busy_screen_rgb(kHdWidth, kHdHeight);
        out.image = tool_image(out.rgb, kHdWidth, kHdHeight);
        return out;
    }();
    return f;
}

// 0 selects the tool's file; any other value selects the file written with libpng's defaults.
const Bytes& picture(int which) { return which == 0 ? fixture().tool : fixture().defaults; }

// libpng reading the RGB rows as stored: no expansion, no conversion.
Bytes libpng_plain(const Bytes& file) {
    // A read cursor over the in-memory file: the callback copies n bytes from pos onward and then
    // advances pos.
    struct Src {
        const Bytes* b;
        std::size_t pos;
    } src{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Rows are kWidth * 3 bytes, so the file must be 8-bit RGB at 3840 x 2160 for the image to
    // fit.
    Bytes pixels(std::size_t{kWidth} * kHeight * 3);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[std::size_t(y)] = pixels.data() + std::size_t(y) * kWidth * 3;
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
    png_set_read_fn(png, &src, [](png_structp p, png_bytep out, png_size_t n) {
        auto* s = static_cast<Src*>(png_get_io_ptr(p));
        std::memcpy(out, s->b->data() + s->pos, n);
        s->pos += n;
    });
    png_read_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

void decode_ours(benchmark::State& state, int which) {
    const Bytes& file = picture(which);
    for (auto _ : state) {
        auto image = ruvo::decode_png_rgba(file);
        // On a failed decode the run is marked as skipped rather than timing an error path as if
        // it were a decode.
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}

void decode_plain(benchmark::State& state, int which) {
    const Bytes& file = picture(which);
    for (auto _ : state) benchmark::DoNotOptimize(libpng_plain(file));
}

#ifdef RUVO_BENCH_SPNG
// Decodes through libspng to RGBA8 purely as a second opinion on decode_png_rgba. It is compiled
// only when RUVO_BENCH_SPNG is defined.
Bytes spng_rgba(const Bytes& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    Bytes out(size);
    const int error = spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0);
    spng_ctx_free(ctx);
    if (error) throw std::runtime_error(spng_strerror(error));
    return out;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Lossless first, and both decoders must agree before their speed means anything.
    if (ruvo::decode_png_rgba(fixture().tool)->rgba != ruvo::decode_png_rgba(fixture().defaults)->rgba) {
        std::fprintf(stderr, "the screenshot tool's PNG does not hold the picture's pixels\n");
        return 1;
    }
    // Each picture must decode, and with libspng present the two decoders must agree byte for byte
    // before any timing starts.
    for (int which : {0, 1}) {
        auto ours = ruvo::decode_png_rgba(picture(which));
        if (!ours) {
            std::fprintf(stderr, "decode_png_rgba failed: %s\n", ours.error().c_str());
            return 1;
        }
#ifdef RUVO_BENCH_SPNG
        if (ours->rgba != spng_rgba(picture(which))) {
            std::fprintf(stderr, "decode_png_rgba and libspng disagree\n");
            return 1;
        }
#endif
    }
    const Fixture& f = fixture();
    std::printf("3840x2160 busy desktop: %zu bytes from encode_png, %zu with libpng level 2 adaptive (scrot's), "
                "%zu with libpng defaults\n",
                f.tool.size(), f.scrot_like.size(), f.defaults.size());
    // A ratio below 1 means the tool's file is smaller. For example, 9.0 MB against 10.0 MB gives
    // 0.90, which passes the <= 1.00x test.
    const double size_ratio = double(f.tool.size()) / double(f.scrot_like.size());
    char ours[32], floor[32];
    std::snprintf(ours, sizeof ours, "%.2f MB", f.tool.size() / 1e6);
    std::snprintf(floor, sizeof floor, "%.2f MB", f.scrot_like.size() / 1e6);
    ruvo::bench::print_result("PNG size 3840x2160, encoder vs libpng level 2", ours, floor, size_ratio, "-", "<= 1.00x",
                              size_ratio <= 1.0);

    // These files are encoded here, outside any timed run, so that the size ratio and the lossless
    // check for 1080p can be made first.
    const Bytes hd_tool = encode_png(hd_fixture().image);
    const Bytes hd_scrot_like = encode(hd_fixture().rgb, 2, kHdWidth, kHdHeight);
    if (ruvo::decode_png_rgba(hd_tool)->rgba != ruvo::decode_png_rgba(hd_scrot_like)->rgba) {
        std::fprintf(stderr, "the screenshot tool's 1920x1080 PNG does not hold the picture's pixels\n");
        return 1;
    }
    const double hd_ratio = double(hd_tool.size()) / double(hd_scrot_like.size());
    std::snprintf(ours, sizeof ours, "%.2f MB", hd_tool.size() / 1e6);
    std::snprintf(floor, sizeof floor, "%.2f MB", hd_scrot_like.size() / 1e6);
    ruvo::bench::print_result("PNG size 1920x1080, encoder vs libpng level 2", ours, floor, hd_ratio, "-", "<= 1.00x",
                              hd_ratio <= 1.0);

    ruvo::bench::PairedRuns runs;
    // In each add, the first lambda times the tool's code and the second times the libpng
    // counterpart named in the label.
    runs.add({"encode 1920x1080 PNG", "libpng level 2, adaptive filters", 1.0, 1.2},
             [](benchmark::State& state) {
                 // After its first call, hd_fixture() only returns the built static, so each
                 // iteration times the encode alone.
                 for (auto _ : state) benchmark::DoNotOptimize(encode_png(hd_fixture().image));
             },
             [](benchmark::State& state) {
                 for (auto _ : state) benchmark::DoNotOptimize(encode(hd_fixture().rgb, 2, kHdWidth, kHdHeight));
             },
             15, 0.3);
    runs.add({"encode 3840x2160 PNG", "libpng level 2, adaptive filters", 1.0, 1.2},
             [](benchmark::State& state) {
                 for (auto _ : state) benchmark::DoNotOptimize(encode_png(fixture().image));
             },
             [](benchmark::State& state) {
                 for (auto _ : state) benchmark::DoNotOptimize(encode(fixture().rgb, 2));
             },
             15, 0.5);
    // The decode pairs share one floor, a plain libpng read of the same file, once for the tool's
    // file (0) and once for the defaults file (1).
    runs.add({"decode 3840x2160 PNG (tool's)", "plain libpng RGB read", 0},
             [](benchmark::State& state) { decode_ours(state, 0); },
             [](benchmark::State& state) { decode_plain(state, 0); }, 15, 0.3);
    runs.add({"decode 3840x2160 PNG (libpng defaults)", "plain libpng RGB read", 0},
             [](benchmark::State& state) { decode_ours(state, 1); },
             [](benchmark::State& state) { decode_plain(state, 1); }, 15, 0.3);
    // Command-line arguments go through to the paired runner, which runs every pair added above.
    return runs.run(argc, argv);
}
