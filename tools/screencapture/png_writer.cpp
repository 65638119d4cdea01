#include "png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib level 3: a little smaller than the levels other screenshot tools use,
// still fast once the work is spread over the cores.
constexpr int kLevel = 3;
constexpr std::size_t kWindow = 32768;
constexpr int kMinRowsPerBand = 32;

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

inline std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Row `y` as R, G, B bytes.
void rgb_row(const Image& image, int y, std::uint8_t* out) {
    const std::uint32_t* in = image.row(y);
    for (int x = 0; x < image.width; ++x) {
        const std::uint32_t p = in[x];
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
        out += 3;
    }
}

// Writes filter F of `cur` (previous row `prev`) to `out`; gives the sum of
// the results' magnitudes as signed bytes, libpng's measure of a good choice.
template <Filter F>
std::uint64_t apply(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
    constexpr std::size_t bpp = 3;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? cur[i - bpp] : 0;
        const int b = prev[i];
        int predicted = 0;
        if constexpr (F == Sub) predicted = a;
        if constexpr (F == Up) predicted = b;
        if constexpr (F == Average) predicted = (a + b) >> 1;
        if constexpr (F == Paeth) predicted = paeth(a, b, i >= bpp ? prev[i - bpp] : 0);
        const auto v = static_cast<std::uint8_t>(cur[i] - predicted);
        out[i] = v;
        sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(v)));
    }
    return sum;
}

using Apply = std::uint64_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*);
constexpr std::array<Apply, 5> kFilters = {apply<None>, apply<Sub>, apply<Up>, apply<Average>, apply<Paeth>};

struct Band {
    int first_row = 0;
    int rows = 0;
    Bytes filtered;    // filter byte + row, for each row
    Bytes compressed;  // this band's piece of the deflate stream
    uLong adler = 1;
    bool ok = false;
};

void filter_band(const Image& image, Band& band) {
    const std::size_t n = static_cast<std::size_t>(image.width) * 3;
    band.filtered.resize(static_cast<std::size_t>(band.rows) * (n + 1));
    Bytes prev(n, 0), cur(n), trial(n);
    if (band.first_row > 0) rgb_row(image, band.first_row - 1, prev.data());
    for (int r = 0; r < band.rows; ++r) {
        rgb_row(image, band.first_row + r, cur.data());
        std::uint8_t* out = band.filtered.data() + static_cast<std::size_t>(r) * (n + 1);
        std::uint8_t best = None;
        std::uint64_t best_sum = kFilters[None](cur.data(), prev.data(), n, out + 1);
        for (std::uint8_t f = Sub; f <= Paeth; ++f) {
            const std::uint64_t sum = kFilters[f](cur.data(), prev.data(), n, trial.data());
            if (sum < best_sum) {
                best_sum = sum;
                best = f;
                std::memcpy(out + 1, trial.data(), n);
            }
        }
        out[0] = best;
        std::swap(prev, cur);
    }
    band.adler = adler32_z(1, band.filtered.data(), band.filtered.size());
}

// Raw deflate of the band, primed with the end of the band before it. Every
// band but the last ends on a byte boundary with a sync flush, so the pieces
// join into one stream.
void compress_band(Band& band, const Band* before, bool last) {
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (before != nullptr) {
        const std::size_t take = std::min(kWindow, before->filtered.size());
        deflateSetDictionary(&z, before->filtered.data() + before->filtered.size() - take, static_cast<uInt>(take));
    }
    band.compressed.resize(deflateBound(&z, band.filtered.size()) + 16);
    z.next_in = band.filtered.data();
    z.avail_in = static_cast<uInt>(band.filtered.size());
    z.next_out = band.compressed.data();
    z.avail_out = static_cast<uInt>(band.compressed.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
    band.compressed.resize(z.total_out);
    deflateEnd(&z);
}

template <typename Work>
void on_all_bands(std::vector<Band>& bands, Work work) {
    std::vector<std::thread> threads;
    threads.reserve(bands.size());
    for (std::size_t i = 1; i < bands.size(); ++i) threads.emplace_back(work, i);
    work(std::size_t{0});
    for (auto& t : threads) t.join();
}

void put32(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void chunk(Bytes& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, size + 4)));
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Image& image) {
    const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    const int band_count = std::clamp(image.height / kMinRowsPerBand, 1, cores);
    std::vector<Band> bands(static_cast<std::size_t>(band_count));
    for (int i = 0; i < band_count; ++i) {
        bands[static_cast<std::size_t>(i)].first_row = static_cast<int>(static_cast<long>(image.height) * i / band_count);
        bands[static_cast<std::size_t>(i)].rows =
            static_cast<int>(static_cast<long>(image.height) * (i + 1) / band_count) - bands[static_cast<std::size_t>(i)].first_row;
    }
    on_all_bands(bands, [&](std::size_t i) { filter_band(image, bands[i]); });
    on_all_bands(bands, [&](std::size_t i) {
        compress_band(bands[i], i > 0 ? &bands[i - 1] : nullptr, i + 1 == bands.size());
    });

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    for (std::uint8_t b : {8, 2, 0, 0, 0}) header.push_back(b);  // 8-bit RGB, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", header.data(), header.size());

    std::size_t compressed = 0;
    for (const Band& band : bands) {
        if (!band.ok) return {};
        compressed += band.compressed.size();
    }
    // One zlib stream: header (32 KiB window), the bands' pieces, the Adler-32
    // of all filtered rows.
    Bytes stream;
    stream.reserve(compressed + 6);
    stream.push_back(0x78);
    stream.push_back(0x5E);
    uLong adler = 1;
    for (const Band& band : bands) {
        stream.insert(stream.end(), band.compressed.begin(), band.compressed.end());
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered.size()));
    }
    put32(stream, static_cast<std::uint32_t>(adler));
    out.reserve(out.size() + stream.size() + 64);
    chunk(out, "IDAT", stream.data(), stream.size());
    chunk(out, "IEND", nullptr, 0);
    return out;
}

ruvo::Status write_png_file(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return ruvo::fail(path + ": " + std::strerror(errno));
    const Bytes bytes = encode_png(image);
    const bool written = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_errno = errno;
    const bool flushed = written && std::fflush(file) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && closed) return {};
    std::remove(path.c_str());
    if (bytes.empty()) return ruvo::fail(path + ": the PNG encoder failed");
    return ruvo::fail(path + ": " + std::strerror(!written ? write_errno : !flushed ? flush_errno : errno));
}
