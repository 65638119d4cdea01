/*
 * Custom libFuzzer mutation for PNG inputs, whose chunks after the 8-byte signature are a 4-byte
 * big-endian length, a 4-byte type, the body and a 4-byte CRC. mutate_png either mutates the bytes
 * and then rewrites each complete chunk's CRC, or goes through mutate_image_data, which inflates
 * the joined IDAT bodies, mutates them and compresses them again into one IDAT. read_chunks and
 * fix_png_crcs walk chunks alike and stop at the first incomplete one.
 */
#include "fuzz/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace ruvo::fuzz {
namespace {

constexpr std::size_t kSignature = 8;
constexpr std::size_t kMaxInflated = 1 << 20;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> body;
};

// The complete chunks after the signature; what follows the last one is dropped.
std::vector<Chunk> read_chunks(const std::uint8_t* data, std::size_t size) {
    std::vector<Chunk> chunks;
    std::size_t at = kSignature;
    while (size >= at + 12) {
        const std::size_t length = be32(data + at);
        // The subtraction keeps a huge 32-bit length from wrapping the sum; e.g. size 25 holds one
        // chunk of length 5 (8 + 12 + 5), but not one of length 6.
        if (length > size - at - 12) break;
        chunks.push_back({std::string(reinterpret_cast<const char*>(data + at + 4), 4),
                          std::vector<std::uint8_t>(data + at + 8, data + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// One Z_FINISH call into a kMaxInflated buffer gives true only if the stream ends within it, so
// truncated, corrupt or oversized data fails; `out` is cut to the bytes produced either way.
bool inflate_all(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    out.resize(kMaxInflated);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

// Mutates the image data under the compression; 0 when the input has none
// that inflates or the result does not fit.
std::size_t mutate_image_data(std::uint8_t* data, std::size_t size, std::size_t max_size) {
    if (size < kSignature) return 0;
    const auto chunks = read_chunks(data, size);
    std::vector<std::uint8_t> compressed;
    for (const auto& c : chunks)
        if (c.type == "IDAT") compressed.insert(compressed.end(), c.body.begin(), c.body.end());
    std::vector<std::uint8_t> raw;
    if (compressed.empty() || !inflate_all(compressed, raw)) return 0;

    // An empty inflate still gets one zero byte to mutate; room is twice the data but at least 64,
    // so 10 bytes may grow to 64 and 1000 to 2000.
    const std::size_t used = std::max<std::size_t>(raw.size(), 1);
    const std::size_t room = std::max<std::size_t>(used * 2, 64);
    raw.resize(room);
    raw.resize(LLVMFuzzerMutate(raw.data(), used, room));
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK) return 0;
    packed.resize(packed_size);

    std::vector<std::uint8_t> out(data, data + kSignature);
    bool idat_written = false;
    for (const auto& c : chunks) {
        const Chunk* chunk = &c;
        Chunk joined;
        // All IDAT chunks collapse into one, placed where the first stood; other chunks keep their
        // order, and bytes after the last complete chunk are dropped.
        if (c.type == "IDAT") {
            if (idat_written) continue;
            idat_written = true;
            joined = {"IDAT", packed};
            chunk = &joined;
        }
        const std::size_t at = out.size();
        // The four CRC bytes come out zero here and are filled by fix_png_crcs at the end.
        out.resize(at + 12 + chunk->body.size());
        put_be32(out.data() + at, static_cast<std::uint32_t>(chunk->body.size()));
        std::memcpy(out.data() + at + 4, chunk->type.data(), 4);
        if (!chunk->body.empty()) std::memcpy(out.data() + at + 8, chunk->body.data(), chunk->body.size());
    }
    // Nothing has been written to `data` yet, and 0 lets mutate_png fall back to a byte mutation.
    if (out.size() > max_size) return 0;
    std::memcpy(data, out.data(), out.size());
    return fix_png_crcs(data, out.size());
}

}  // namespace

std::size_t fix_png_crcs(std::uint8_t* data, std::size_t size) {
    std::size_t at = kSignature;
    while (size >= at + 12) {
        const std::size_t length = be32(data + at);
        if (length > size - at - 12) break;
        // The CRC covers the type and body (length + 4 bytes) and is stored right after the body;
        // crc32(0, nullptr, 0) yields zlib's starting value.
        const auto crc = crc32(crc32(0, nullptr, 0), data + at + 4, static_cast<uInt>(length + 4));
        put_be32(data + at + 8 + length, static_cast<std::uint32_t>(crc));
        at += 12 + length;
    }
    return size;
}

std::size_t mutate_png(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned int seed) {
    std::minstd_rand random(seed);
    // The first draw of a generator seeded by the fuzzer picks the image-data path about one time
    // in three; when that path returns 0 the plain byte mutation runs instead.
    if (random() % 3 == 0)
        if (const std::size_t mutated = mutate_image_data(data, size, max_size)) return mutated;
    return fix_png_crcs(data, LLVMFuzzerMutate(data, size, max_size));
}

}  // namespace ruvo::fuzz
