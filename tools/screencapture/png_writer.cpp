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
#include <memory>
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
// Less work than this is not worth a thread of its own: a thread's start,
// its compressor's state and the rows filtered again to prime it cost more
// than they save on small pictures.
constexpr int kMinRowsPerBand = 64;
constexpr long kMinPixelsPerBand = 1 << 20;
// What zlib asks for at level 2 with memLevel 9: window, hash chains, hash
// heads, pending output. Taken from one region that the band's caller frees
// once every band is done, so that no thread gives memory back to the system
// while the others still run (each unmapping would stop them all briefly).
constexpr std::size_t kZlibMemory = 1u << 20;
// Rows filtered at once before they go to the compressor; each such chunk
// ends a deflate block (Z_BLOCK, which costs a few bits), so that the Huffman
// codes follow the picture's parts: smaller files than zlib's own block
// lengths give at this level.
constexpr int kRowsPerChunk = 16;
// The filter is chosen on one block of this many bytes in every kSampleEvery.
constexpr std::size_t kSampleBlock = 96;
constexpr std::size_t kSampleEvery = 3;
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

// Where the file's bytes go: a file, or memory.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
};

class MemorySink : public Sink {
public:
    bool write(const std::uint8_t* data, std::size_t size) override {
        const std::size_t old = bytes.size();
        bytes.resize(old + size);
        std::memcpy(bytes.data() + old, data, size);
        return true;
    }
    Bytes bytes;
};

class FileSink : public Sink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int error = 0;

private:
    int fd_;
};

void put32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

// One chunk: length, type, data, CRC of type and data.
bool write_chunk(Sink& sink, const char type[4], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    put32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    put32(tail, static_cast<std::uint32_t>(crc));
    return sink.write(head, 8) && (size == 0 || sink.write(data, size)) && sink.write(tail, 4);
}

// A block of compressed bytes, not zero-filled first.
struct Block {
    std::unique_ptr<std::uint8_t[]> data{new std::uint8_t[kOutBlock]};
    std::size_t size = 0;
};

// A band's rows, compressed: each full block goes out as one IDAT chunk, at
// once (`direct`, the first band, whose place in the file is known) or kept
// until the bands before it are out.
// Hands out zlib's allocations from one region, frees nothing until the end.
struct ZlibArena {
    std::unique_ptr<std::uint8_t[]> memory{new std::uint8_t[kZlibMemory]};
    std::size_t used = 0;
    static voidpf take(voidpf self, uInt items, uInt size) {
        auto* arena = static_cast<ZlibArena*>(self);
        const std::size_t bytes = (std::size_t{items} * size + 63) & ~std::size_t{63};
        if (arena->used + bytes > kZlibMemory) return Z_NULL;
        void* p = arena->memory.get() + arena->used;
        arena->used += bytes;
        return p;
    }
    static void give_back(voidpf, voidpf) {}
};

struct Band {
    int first_row = 0;
    int rows = 0;
    ZlibArena arena;
    Sink* direct = nullptr;
    std::vector<Block> kept;
    Block current;
    uLong adler = 1;
    std::size_t filtered_bytes = 0;
    bool ok = false;

    bool pass_on() {
        if (direct != nullptr) {
            const bool written = write_chunk(*direct, "IDAT", current.data.get(), current.size);
            current.size = 0;
            return written;
        }
        kept.push_back(std::move(current));
        current = Block{};
        return true;
    }
};

bool drain(z_stream& z, int flush, Band& band) {
    for (;;) {
        if (band.current.size == kOutBlock && !band.pass_on()) return false;
        z.next_out = band.current.data.get() + band.current.size;
        z.avail_out = static_cast<uInt>(kOutBlock - band.current.size);
        const int result = deflate(&z, flush);
        band.current.size = kOutBlock - z.avail_out;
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
    z.zalloc = ZlibArena::take;
    z.zfree = ZlibArena::give_back;
    z.opaque = &band.arena;
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * kBpp + 1;
    if (band.first_row > 0) {
        const int before = std::min(band.first_row, static_cast<int>((kWindow + row_bytes - 1) / row_bytes));
        RowFilter earlier(image, band.first_row - before);
        Bytes rows(static_cast<std::size_t>(before) * row_bytes);
        for (int r = 0; r < before; ++r) earlier.next(rows.data() + static_cast<std::size_t>(r) * row_bytes);
        const std::size_t take = std::min(kWindow, rows.size());
        deflateSetDictionary(&z, rows.data() + rows.size() - take, static_cast<uInt>(take));
    } else {
        // The zlib header: deflate, 32 KiB window, no dictionary.
        band.current.data[0] = 0x78;
        band.current.data[1] = 0x5E;
        band.current.size = 2;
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
        ok = drain(z, done < band.rows ? Z_BLOCK : (last ? Z_FINISH : Z_SYNC_FLUSH), band);
    }
    if (ok && band.current.size > 0) ok = band.pass_on();
    band.ok = ok && z.avail_in == 0;
    deflateEnd(&z);
}

// The whole file into `sink`: signature, IHDR, the bands' IDAT chunks in
// order (the first band's as it goes), the zlib stream's Adler-32 in an IDAT
// of its own, IEND.
bool encode_to(const Image& image, Sink& sink) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13];
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header + 4, static_cast<std::uint32_t>(image.height));
    const std::uint8_t rest[] = {8, 2, 0, 0, 0};  // 8-bit RGB, deflate, adaptive filters, no interlace
    std::memcpy(header + 8, rest, 5);
    if (!sink.write(signature, sizeof signature) || !write_chunk(sink, "IHDR", header, sizeof header)) return false;

    const int band_count = png_band_count(image.width, image.height);
    std::vector<Band> bands(static_cast<std::size_t>(band_count));
    for (int i = 0; i < band_count; ++i) {
        Band& band = bands[static_cast<std::size_t>(i)];
        band.first_row = static_cast<int>(static_cast<long>(image.height) * i / band_count);
        band.rows = static_cast<int>(static_cast<long>(image.height) * (i + 1) / band_count) - band.first_row;
    }
    bands[0].direct = &sink;
    {
        std::vector<std::thread> threads;
        threads.reserve(bands.size());
        for (std::size_t i = 1; i < bands.size(); ++i)
            threads.emplace_back([&, i] { encode_band(image, bands[i], i + 1 == bands.size()); });
        encode_band(image, bands[0], bands.size() == 1);
        for (auto& t : threads) t.join();
    }
    uLong adler = 1;
    for (Band& band : bands) {
        if (!band.ok) return false;
        for (Block& block : band.kept) {
            if (!write_chunk(sink, "IDAT", block.data.get(), block.size)) return false;
            block.data.reset();
        }
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_bytes));
    }
    std::uint8_t check[4];
    put32(check, static_cast<std::uint32_t>(adler));
    return write_chunk(sink, "IDAT", check, 4) && write_chunk(sink, "IEND", nullptr, 0);
}

}  // namespace

int png_band_count(int width, int height) {
    const long by_pixels = static_cast<long>(width) * height / kMinPixelsPerBand;
    const int by_work = static_cast<int>(std::min<long>(height / kMinRowsPerBand, by_pixels));
    return std::clamp(by_work, 1, ruvo::usable_cpus());
}

std::vector<std::uint8_t> encode_png(const Image& image) {
    MemorySink sink;
    if (!encode_to(image, sink)) return {};
    return std::move(sink.bytes);
}

ruvo::Status write_png_file(const std::string& path, const Image& image) {
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return ruvo::fail(path + ": " + std::strerror(errno));
    FileSink sink(fd);
    bool ok = encode_to(image, sink);
    int error = sink.error;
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
    if (error == 0) return ruvo::fail(path + ": the PNG encoder failed");
    return ruvo::fail(path + ": " + std::strerror(error));
}
