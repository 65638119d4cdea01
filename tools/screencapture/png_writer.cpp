#include "png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/usable_cpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib level 2 with a larger hash (memLevel 9): with the sampled filter
// choice, smaller files than libpng's level 2 and all five filters tried on
// every byte, at less CPU.
constexpr int kLevel = 2;
constexpr int kMemLevel = 9;
constexpr std::size_t kWindow = 32768;
// Fewer rows than this are not worth a thread of their own.
constexpr int kMinRowsPerBand = 64;
// Rows filtered at once before they go to the compressor.
constexpr int kRowsPerChunk = 16;
// The filter is chosen on one block of this many bytes in every kSampleEvery.
constexpr std::size_t kSampleBlock = 96;
constexpr std::size_t kSampleEvery = 4;
constexpr std::size_t kOutBlock = 256 * 1024;

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

inline int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

inline unsigned magnitude(int v) { return static_cast<unsigned>(std::abs(static_cast<std::int8_t>(static_cast<std::uint8_t>(v)))); }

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

constexpr std::size_t kBpp = 3;

// Adds to `sums` each filter's sum of magnitudes over bytes [from, to).
void add_sums(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t from, std::size_t to,
              std::array<std::uint64_t, 5>& sums) {
    unsigned none = 0, sub = 0, up = 0, avg = 0, pae = 0;
    for (std::size_t i = from; i < to; ++i) {
        const int x = cur[i];
        const int a = i >= kBpp ? cur[i - kBpp] : 0;
        const int b = prev[i];
        const int c = i >= kBpp ? prev[i - kBpp] : 0;
        none += magnitude(x);
        sub += magnitude(x - a);
        up += magnitude(x - b);
        avg += magnitude(x - ((a + b) >> 1));
        pae += magnitude(x - paeth(a, b, c));
    }
    sums[None] += none;
    sums[Sub] += sub;
    sums[Up] += up;
    sums[Average] += avg;
    sums[Paeth] += pae;
}

// The filter for row `cur` (previous row `prev`): the smallest sum of
// magnitudes as signed bytes, libpng's measure, on a sample of the row. It
// depends on the two rows alone, so every band finds the same for a row.
Filter choose(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n) {
    std::array<std::uint64_t, 5> sums{};
    if (n <= kSampleBlock * kSampleEvery * 2) {
        add_sums(cur, prev, 0, n, sums);
    } else {
        for (std::size_t at = 0; at < n; at += kSampleBlock * kSampleEvery)
            add_sums(cur, prev, at, std::min(n, at + kSampleBlock), sums);
    }
    Filter best = None;
    for (std::uint8_t f = Sub; f <= Paeth; ++f)
        if (sums[f] < sums[best]) best = static_cast<Filter>(f);
    return best;
}

void apply(Filter f, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
    const std::size_t head = std::min(n, kBpp);
    switch (f) {
        case None:
            std::memcpy(out, cur, n);
            return;
        case Sub:
            std::memcpy(out, cur, head);
            for (std::size_t i = kBpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - cur[i - kBpp]);
            return;
        case Up:
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
            return;
        case Average:
            for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - (prev[i] >> 1));
            for (std::size_t i = kBpp; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - kBpp] + prev[i]) >> 1));
            return;
        case Paeth:
            for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
            for (std::size_t i = kBpp; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(cur[i] - paeth(cur[i - kBpp], prev[i], prev[i - kBpp]));
            return;
    }
}

// Filters rows one after another, each against the one before it.
class RowFilter {
public:
    RowFilter(const Image& image, int first_row)
        : image_(image), n_(static_cast<std::size_t>(image.width) * kBpp), prev_(n_, 0), cur_(n_), next_row_(first_row) {
        if (first_row > 0) rgb_row(image, first_row - 1, prev_.data());
    }
    std::size_t row_bytes() const { return n_ + 1; }
    // The next row, filter byte first, into `out` (row_bytes() long).
    void next(std::uint8_t* out) {
        rgb_row(image_, next_row_++, cur_.data());
        const Filter f = choose(cur_.data(), prev_.data(), n_);
        out[0] = f;
        apply(f, cur_.data(), prev_.data(), n_, out + 1);
        std::swap(prev_, cur_);
    }

private:
    const Image& image_;
    std::size_t n_;
    Bytes prev_, cur_;
    int next_row_;
};

struct Band {
    int first_row = 0;
    int rows = 0;
    std::vector<Bytes> compressed;  // this band's piece of the deflate stream
    uLong adler = 1;
    std::size_t filtered_bytes = 0;
    bool ok = false;
};

bool drain(z_stream& z, int flush, std::vector<Bytes>& out) {
    for (;;) {
        if (out.empty() || out.back().size() == out.back().capacity()) {
            out.emplace_back();
            out.back().reserve(kOutBlock);
        }
        Bytes& block = out.back();
        const std::size_t used = block.size();
        block.resize(block.capacity());
        z.next_out = block.data() + used;
        z.avail_out = static_cast<uInt>(block.size() - used);
        const int result = deflate(&z, flush);
        block.resize(block.size() - z.avail_out);
        if (result == Z_STREAM_END) return true;
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        if (z.avail_out != 0 && z.avail_in == 0) return flush != Z_FINISH;
    }
}

// Filters and compresses the band's rows, a few at a time, into a raw deflate
// piece primed with the filtered rows just above it. Every band but the last
// ends on a byte boundary with a sync flush, so the pieces join into one
// stream.
void encode_band(const Image& image, Band& band, bool last) {
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * kBpp + 1;
    if (band.first_row > 0) {
        const int before = std::min(band.first_row, static_cast<int>((kWindow + row_bytes - 1) / row_bytes));
        RowFilter earlier(image, band.first_row - before);
        Bytes rows(static_cast<std::size_t>(before) * row_bytes);
        for (int r = 0; r < before; ++r) earlier.next(rows.data() + static_cast<std::size_t>(r) * row_bytes);
        const std::size_t take = std::min(kWindow, rows.size());
        deflateSetDictionary(&z, rows.data() + rows.size() - take, static_cast<uInt>(take));
    }
    RowFilter filter(image, band.first_row);
    Bytes chunk(static_cast<std::size_t>(kRowsPerChunk) * row_bytes);
    bool ok = true;
    for (int done = 0; done < band.rows && ok;) {
        const int rows = std::min(kRowsPerChunk, band.rows - done);
        for (int r = 0; r < rows; ++r) filter.next(chunk.data() + static_cast<std::size_t>(r) * row_bytes);
        const std::size_t bytes = static_cast<std::size_t>(rows) * row_bytes;
        band.adler = adler32_z(band.adler, chunk.data(), bytes);
        band.filtered_bytes += bytes;
        done += rows;
        z.next_in = chunk.data();
        z.avail_in = static_cast<uInt>(bytes);
        ok = drain(z, done < band.rows ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH), band.compressed);
    }
    band.ok = ok && z.avail_in == 0;
    deflateEnd(&z);
}

void put32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

void put32(Bytes& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    put32(out.data() + out.size() - 4, v);
}

void chunk(Bytes& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, size + 4)));
}

// The file in pieces, so that it can be written without joining them: the
// signature and IHDR up to the IDAT data, the compressed pieces, and the rest
// (the stream's Adler-32, IDAT's CRC, IEND).
struct Pieces {
    Bytes head;
    std::vector<Bytes> body;
    Bytes tail;
    std::size_t size() const {
        std::size_t total = head.size() + tail.size();
        for (const Bytes& b : body) total += b.size();
        return total;
    }
};

bool encode_pieces(const Image& image, Pieces& out) {
    const int band_count = png_band_count(image.height);
    std::vector<Band> bands(static_cast<std::size_t>(band_count));
    for (int i = 0; i < band_count; ++i) {
        Band& band = bands[static_cast<std::size_t>(i)];
        band.first_row = static_cast<int>(static_cast<long>(image.height) * i / band_count);
        band.rows = static_cast<int>(static_cast<long>(image.height) * (i + 1) / band_count) - band.first_row;
    }
    {
        std::vector<std::thread> threads;
        threads.reserve(bands.size());
        for (std::size_t i = 1; i < bands.size(); ++i)
            threads.emplace_back([&, i] { encode_band(image, bands[i], i + 1 == bands.size()); });
        encode_band(image, bands[0], bands.size() == 1);
        for (auto& t : threads) t.join();
    }
    std::size_t compressed = 0;
    uLong adler = 1;
    for (Band& band : bands) {
        if (!band.ok) return false;
        for (Bytes& piece : band.compressed) {
            compressed += piece.size();
            out.body.push_back(std::move(piece));
        }
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_bytes));
    }
    // zlib header (deflate, 32 KiB window, no dictionary), the pieces, the
    // Adler-32 of all filtered rows.
    const std::size_t idat_size = 2 + compressed + 4;
    out.head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    for (std::uint8_t b : {8, 2, 0, 0, 0}) header.push_back(b);  // 8-bit RGB, deflate, adaptive filters, no interlace
    chunk(out.head, "IHDR", header.data(), header.size());
    put32(out.head, static_cast<std::uint32_t>(idat_size));
    const std::size_t idat_start = out.head.size();
    for (std::uint8_t b : {std::uint8_t{'I'}, std::uint8_t{'D'}, std::uint8_t{'A'}, std::uint8_t{'T'}, std::uint8_t{0x78}, std::uint8_t{0x5E}})
        out.head.push_back(b);
    uLong crc = crc32_z(0, out.head.data() + idat_start, out.head.size() - idat_start);
    for (const Bytes& piece : out.body) crc = crc32_z(crc, piece.data(), piece.size());
    put32(out.tail, static_cast<std::uint32_t>(adler));
    crc = crc32_z(crc, out.tail.data(), 4);
    put32(out.tail, static_cast<std::uint32_t>(crc));
    chunk(out.tail, "IEND", nullptr, 0);
    return true;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int png_band_count(int height) { return std::clamp(height / kMinRowsPerBand, 1, ruvo::usable_cpus()); }

std::vector<std::uint8_t> encode_png(const Image& image) {
    Pieces pieces;
    if (!encode_pieces(image, pieces)) return {};
    Bytes out;
    out.reserve(pieces.size());
    out.insert(out.end(), pieces.head.begin(), pieces.head.end());
    for (const Bytes& b : pieces.body) out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), pieces.tail.begin(), pieces.tail.end());
    return out;
}

ruvo::Status write_png_file(const std::string& path, const Image& image) {
    Pieces pieces;
    if (!encode_pieces(image, pieces)) return ruvo::fail(path + ": the PNG encoder failed");
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return ruvo::fail(path + ": " + std::strerror(errno));
    bool ok = write_all(fd, pieces.head.data(), pieces.head.size());
    for (std::size_t i = 0; ok && i < pieces.body.size(); ++i)
        ok = write_all(fd, pieces.body[i].data(), pieces.body[i].size());
    ok = ok && write_all(fd, pieces.tail.data(), pieces.tail.size());
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) return {};
    ::unlink(temporary.c_str());
    return ruvo::fail(path + ": " + std::strerror(error != 0 ? error : EIO));
}
