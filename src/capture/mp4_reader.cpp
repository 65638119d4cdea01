/*
 * Reads a video's duration and picture size from MP4 bytes by walking its boxes. find_mp4_box
 * returns the payload of the first top-level box of a type. read_mp4_info finds moov and takes the
 * timescale and duration from mvhd. It then takes the size from the first trak whose tkhd gives a
 * non-zero width and height. Every read is bounds-checked, and a malformed box ends the walk with
 * nothing found.
 */
#include "capture/mp4_reader.h"

#include <cstring>
#include <limits>

namespace ruvo {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads; callers check that the bytes are in range first.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

struct Box {
    const std::uint8_t* type;  // 4 bytes
    Bytes payload;
};

// Calls visit(box) for each top-level box of the range until visit returns
// true (found) or the walk stops; returns whether it was found.
template <class Visit>
bool walk_boxes(Bytes range, Visit&& visit) {
    const std::uint64_t length = range.size();
    std::uint64_t offset = 0;
    while (offset + 8 <= length) {
        const std::uint8_t* head = range.data() + offset;
        const std::uint32_t size = be32(head);
        std::uint64_t end = 0;
        std::uint64_t header_end = 0;
        // A size of 0 means the box runs to the end of the range.
        if (size == 0) {
            end = length;
            header_end = offset + 8;
        } else if (size == 1) {
            if (offset + 16 > length) return false;
            const std::uint64_t large = be64(head + 8);
            // A sum past 64 bits counts as the largest value, which the range test rejects.
            end = large > std::numeric_limits<std::uint64_t>::max() - offset ? std::numeric_limits<std::uint64_t>::max()
                                                                            : offset + large;
            header_end = offset + 16;
        } else {
            end = offset + size;
            header_end = offset + 8;
        }
        // Rejects a box that runs past the range or is smaller than its header. For example, size
        // 4 at offset 0 gives end 4, which is below header_end 8. This also keeps offset from
        // going backward or standing still.
        if (end > length || end < header_end) return false;
        if (visit(Box{head + 4, range.subspan(header_end, end - header_end)})) return true;
        offset = end;
    }
    return false;
}

bool has_type(const Box& box, std::string_view type) {
    return type.size() == 4 && std::memcmp(box.type, type.data(), 4) == 0;
}

std::uint64_t duration_in_ms(std::uint64_t duration, std::uint32_t timescale) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The product is capped instead of overflowing; for example, 7200 at timescale 600 gives
    // 7200000 / 600 = 12000 ms.
    const std::uint64_t product = duration > kMax / 1000 ? kMax : duration * 1000;
    return product / timescale;
}

}  // namespace

std::optional<Bytes> find_mp4_box(Bytes range, std::string_view type) {
    std::optional<Bytes> found;
    walk_boxes(range, [&](const Box& box) {
        if (!has_type(box, type)) return false;
        found = box.payload;
        return true;
    });
    return found;
}

std::optional<Mp4Info> read_mp4_info(Bytes file) {
    const auto moov = find_mp4_box(file, "moov");
    if (!moov) return std::nullopt;
    const auto mvhd = find_mp4_box(*moov, "mvhd");
    if (!mvhd || mvhd->empty()) return std::nullopt;

    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    // Version 0 has 4 bytes of version and flags, two 32-bit dates, then a 32-bit timescale and
    // duration. Version 1 has 64-bit dates and a 64-bit duration, which moves the timescale to
    // byte 20.
    if ((*mvhd)[0] == 0) {
        if (mvhd->size() < 20) return std::nullopt;
        timescale = be32(mvhd->data() + 12);
        duration = be32(mvhd->data() + 16);
    } else {
        if (mvhd->size() < 32) return std::nullopt;
        timescale = be32(mvhd->data() + 20);
        duration = be64(mvhd->data() + 24);
    }
    // A zero timescale would divide by zero in duration_in_ms.
    if (timescale == 0) return std::nullopt;
    const std::uint64_t duration_ms = duration_in_ms(duration, timescale);

    std::optional<Mp4Info> info;
    walk_boxes(*moov, [&](const Box& box) {
        if (!has_type(box, "trak")) return false;
        const auto tkhd = find_mp4_box(box.payload, "tkhd");
        if (!tkhd || tkhd->size() < 8) return false;
        // Both versions of the track header end with width and height in 16.16
        // fixed point; the integer parts are the picture size.
        const std::uint32_t width = be16(tkhd->data() + tkhd->size() - 8);
        const std::uint32_t height = be16(tkhd->data() + tkhd->size() - 4);
        if (width == 0 || height == 0) return false;  // a sound track, for example
        info = Mp4Info{duration_ms, width, height};
        return true;
    });
    return info;
}

}  // namespace ruvo
