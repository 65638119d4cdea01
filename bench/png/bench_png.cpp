// Decoding a 3840 x 2160 screenshot: our decode_png_rgba (libpng expanding to
// 8 bits, our RGBA conversion) beside libspng's RGBA8 decode and beside a
// plain libpng read of the RGB rows, which is the floor for anything built on
// libpng. Two encodings: the screenshot tool's (zlib level 1, Sub filter) and
// libpng's defaults (level 6, adaptive filters, as most other tools write).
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

#include "support/png.h"

#ifdef RUVO_BENCH_SPNG
#include <spng.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWidth = 3840, kHeight = 2160;

// RGB pixels that look like a desktop: flat panels, title bars, lines of
// small glyphs, a gradient and a noisy photo.
Bytes screenshot_pixels() {
    Bytes rgb(std::size_t{kWidth} * kHeight * 3);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = rgb.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 3;
        p[0] = r, p[1] = g, p[2] = b;
    };
    auto fill = [&](int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) put(x, y, r, g, b);
    };
    std::mt19937 rng(42);
    fill(0, 0, kWidth, kHeight, 0x2B, 0x4F, 0x7A);  // desktop
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 900; ++x) put(x, y, std::uint8_t(x / 4), std::uint8_t(y / 9), 0x90);  // wallpaper gradient
    const int windows[][4] = {{200, 150, 2000, 1400}, {1500, 700, 2100, 1300}, {2600, 100, 1100, 900}};
    for (const auto& w : windows) {
        fill(w[0], w[1], w[2], w[3], 0xF4, 0xF4, 0xF2);
        fill(w[0], w[1], w[2], 56, 0xDD, 0xDD, 0xE2);
        // Lines of text: glyph cells of 14 x 24 with random strokes.
        for (int line = w[1] + 90; line + 24 < w[1] + w[3] - 20; line += 34) {
            const int length = 40 + int(rng() % 100);
            for (int c = 0; c < length && w[0] + 30 + c * 14 + 14 < w[0] + w[2]; ++c) {
                const std::uint32_t glyph = rng();
                for (int gy = 4; gy < 20; ++gy)
                    for (int gx = 2; gx < 12; ++gx)
                        if ((glyph >> ((gy * 3 + gx) % 32)) & 1)
                            put(w[0] + 30 + c * 14 + gx, line + gy, 0x22, 0x22, 0x28);
            }
        }
    }
    std::normal_distribution<double> noise(0, 18);  // a photo in the last window
    for (int y = 820; y < 1900; ++y)
        for (int x = 1600; x < 3500; ++x) {
            auto v = [&](double base) { return std::uint8_t(std::clamp(base + noise(rng), 0.0, 255.0)); };
            put(x, y, v(120 + 60 * std::sin(x / 90.0)), v(140 + 50 * std::cos(y / 70.0)), v(100));
        }
    return rgb;
}

Bytes encode(const Bytes& rgb, int level, bool sub_filter_only) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[std::size_t(y)] = const_cast<png_bytep>(rgb.data() + std::size_t(y) * kWidth * 3);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("encode failed");
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        nullptr);
    png_set_compression_level(png, level);
    if (sub_filter_only) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Fixture {
    Bytes tool;      // as our screenshot tool writes
    Bytes defaults;  // libpng's defaults
};

const Fixture& fixture() {
    static const Fixture f = [] {
        const Bytes rgb = screenshot_pixels();
        return Fixture{encode(rgb, 1, true), encode(rgb, 6, false)};
    }();
    return f;
}

const Bytes& picture(int which) { return which == 0 ? fixture().tool : fixture().defaults; }

// libpng reading the RGB rows as stored: no expansion, no conversion.
Bytes libpng_plain(const Bytes& file) {
    struct Src {
        const Bytes* b;
        std::size_t pos;
    } src{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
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

void BM_DecodePngRgba(benchmark::State& state) {
    const Bytes& file = picture(int(state.range(0)));
    for (auto _ : state) {
        auto image = ruvo::decode_png_rgba(file);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_LibpngPlainRgb(benchmark::State& state) {
    const Bytes& file = picture(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(libpng_plain(file));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}

#ifdef RUVO_BENCH_SPNG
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

void BM_SpngRgba(benchmark::State& state) {
    const Bytes& file = picture(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(spng_rgba(file));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_SpngRgba)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_DecodePngRgba)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngPlainRgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark, else its one run.
        for (const auto& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // Both decoders must agree before their speed means anything.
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
    std::printf("3840x2160 screenshot: %zu bytes as the tool writes it (level 1, Sub), %zu bytes with libpng defaults\n",
                fixture().tool.size(), fixture().defaults.size());

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const char* names[] = {"tool encoding", "libpng defaults"};
    for (int which : {0, 1}) {
        const std::string arg = "/" + std::to_string(which) + "/real_time";
        const double ours = reporter.times["BM_DecodePngRgba" + arg];
        const double plain = reporter.times["BM_LibpngPlainRgb" + arg];
        if (ours <= 0) continue;
        std::printf("%s: decode_png_rgba %.1f ms", names[which], ours);
        if (plain > 0) std::printf(", plain libpng RGB read %.1f ms (ours / plain %.2f)", plain, ours / plain);
#ifdef RUVO_BENCH_SPNG
        const double spng = reporter.times["BM_SpngRgba" + arg];
        if (spng > 0) std::printf(", libspng RGBA %.1f ms (ours / libspng %.2f)", spng, ours / spng);
#else
        std::printf(", libspng not installed");
#endif
        std::printf("\n");
    }
    return 0;
}
