#include "movie_boxes.h"

#include <fstream>
#include <iterator>

namespace {

std::uint32_t be32(std::string_view b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint16_t be16(std::string_view b, std::size_t at) {
    return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

// One box: its four-letter type and its contents (header excluded).
struct Box {
    std::string_view type;
    std::string_view body;
};

// The boxes one after another in `data`; stops at the first that does not fit.
class Boxes {
public:
    explicit Boxes(std::string_view data) : data_(data) {}
    std::optional<Box> next() {
        if (data_.size() < 8) return std::nullopt;
        std::uint64_t size = be32(data_, 0);
        std::size_t header = 8;
        if (size == 1) {  // a 64-bit size follows the type
            if (data_.size() < 16) return std::nullopt;
            size = (std::uint64_t(be32(data_, 8)) << 32) | be32(data_, 12);
            header = 16;
        } else if (size == 0) {  // to the end of the file
            size = data_.size();
        }
        if (size < header || size > data_.size()) return std::nullopt;
        Box box{data_.substr(4, 4), data_.substr(header, static_cast<std::size_t>(size) - header)};
        data_.remove_prefix(static_cast<std::size_t>(size));
        return box;
    }

private:
    std::string_view data_;
};

std::optional<std::string_view> child(std::string_view parent, std::string_view type) {
    Boxes boxes(parent);
    while (auto box = boxes.next())
        if (box->type == type) return box->body;
    return std::nullopt;
}

std::optional<std::string_view> path(std::string_view parent, std::initializer_list<std::string_view> types) {
    std::optional<std::string_view> at = parent;
    for (auto type : types) {
        if (!at) return std::nullopt;
        at = child(*at, type);
    }
    return at;
}

// The profiles up to High allow 8-bit 4:2:0 only; the avcC record names the
// profile in its second byte.
std::string h264_pixel_format(std::string_view avcc) {
    if (avcc.size() < 4 || avcc[0] != 1) return {};
    switch (std::uint8_t(avcc[1])) {
        case 66:   // Baseline
        case 77:   // Main
        case 88:   // Extended
        case 100:  // High
            return "yuv420p";
        default:
            return {};
    }
}

// A visual sample entry: 8 bytes of SampleEntry, 16 of pre-defined and
// reserved fields, width and height, then 50 more bytes before its boxes.
constexpr std::size_t kVisualEntryFields = 78;

bool read_video_entry(std::string_view stsd, VideoProbe& probe) {
    if (stsd.size() < 8 || be32(stsd, 4) == 0) return false;  // version and flags, entry count
    Boxes entries(stsd.substr(8));
    auto entry = entries.next();
    if (!entry || entry->body.size() < kVisualEntryFields) return false;
    probe.width = be16(entry->body, 24);
    probe.height = be16(entry->body, 26);
    if (entry->type == "avc1" || entry->type == "avc3") {
        probe.codec = "h264";
        if (auto avcc = child(entry->body.substr(kVisualEntryFields), "avcC")) probe.pixel_format = h264_pixel_format(*avcc);
    } else {
        probe.codec = std::string(entry->type);
    }
    return true;
}

bool iso_brand(std::string_view brand) {
    return brand == "isom" || brand == "iso2" || brand == "iso4" || brand == "iso5" || brand == "iso6" ||
           brand == "mp41" || brand == "mp42" || brand == "avc1";
}

}  // namespace

std::optional<VideoProbe> probe_movie(std::string_view bytes) {
    VideoProbe probe;
    std::optional<std::string_view> moov;
    Boxes top(bytes);
    while (auto box = top.next()) {
        if (box->type == "ftyp" && box->body.size() >= 4) probe.mp4 = iso_brand(box->body.substr(0, 4));
        if (box->type == "moov") moov = box->body;
    }
    if (!moov) return std::nullopt;
    bool found = false;
    Boxes tracks(*moov);
    while (auto box = tracks.next()) {
        if (box->type != "trak") continue;
        ++probe.tracks;
        if (found) continue;
        auto hdlr = path(box->body, {"mdia", "hdlr"});
        if (!hdlr || hdlr->size() < 12 || hdlr->substr(8, 4) != "vide") continue;
        auto stsd = path(box->body, {"mdia", "minf", "stbl", "stsd"});
        found = stsd && read_video_entry(*stsd, probe);
    }
    if (!found) return std::nullopt;
    return probe;
}

std::optional<VideoProbe> probe_video(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return probe_movie(bytes);
}
