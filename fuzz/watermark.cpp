// The watermark readers: the account's copy (a GET answer, whose stamp is the
// strict base64 of a PNG) and the design kept in watermark.json. The first
// input byte picks the reader. Properties: what reads, written back by the
// program's own writer, reads back the same; a stamp that decodes is the
// canonical base64 of its bytes, and a stamp is decoded as the program
// decodes it, up to its real limit (4096 pixels each way; targets.txt keeps the
// fuzzer's memory small), into four bytes a pixel.
#include "fuzz/property.h"
#include "fuzz/scratch_dir.h"
#include "support/base64.h"
#include "support/png.h"
#include "watermark/design.h"
#include "watermark/watermark_commands.h"

namespace {

using namespace ruvo;

void account_copy(std::string_view body) {
    const auto read = read_watermark(body);
    if (!read) return;
    const auto again = read_watermark(watermark_to_json(*read));
    RUVO_FUZZ_EXPECT(again && *again == *read);
    if (!read->stamp) return;

    const auto bytes = base64::decode_padded(*read->stamp, base64::Alphabet::Standard);
    if (!bytes) return;
    RUVO_FUZZ_EXPECT(base64::encode(*bytes, base64::Alphabet::Standard, true) == *read->stamp);
    const std::span<const std::uint8_t> png(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    const StampBytes stamp(png.begin(), png.end());
    if (stamp_too_large(stamp)) return;  // refused before it is decoded
    if (auto picture = decode_png_rgba(png, MAX_STAMP_SIDE)) {
        RUVO_FUZZ_EXPECT(picture->width <= MAX_STAMP_SIDE && picture->height <= MAX_STAMP_SIDE);
        RUVO_FUZZ_EXPECT(picture->rgba.size() == std::size_t{picture->width} * picture->height * 4);
    }
}

void stored_design(std::string_view file) {
    const auto& dir = fuzz::scratch_dir();
    fuzz::write_file(dir / WATERMARK_JSON, file);
    const Design read = read_design(dir);
    fuzz::write_file(dir / WATERMARK_JSON, design_to_json(read));
    RUVO_FUZZ_EXPECT(read_design(dir) == read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = fuzz::text_of(data + 1, size - 1);
    if (data[0] & 1) stored_design(rest);
    else account_copy(rest);
    return 0;
}
