// The MP4 box reader on arbitrary bytes. Properties: a found box's payload
// lies inside the range it was looked up in; the movie's information, when
// there is any, has a picture size that is not zero and comes from a moov box
// that the box walk finds on its own.
#include "capture/mp4_reader.h"
#include "fuzz/property.h"

namespace {

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.data() >= whole.data() && part.size() <= whole.size() &&
           static_cast<std::size_t>(part.data() - whole.data()) <= whole.size() - part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const auto file = fuzz::bytes_of(data, size);
    for (std::string_view type : {"moov", "mdat", "free", "ftyp", "moo"}) {
        if (const auto box = find_mp4_box(file, type)) {
            RUVO_FUZZ_EXPECT(type.size() == 4);
            RUVO_FUZZ_EXPECT(inside(*box, file));
            if (const auto inner = find_mp4_box(*box, "trak")) RUVO_FUZZ_EXPECT(inside(*inner, *box));
        }
    }
    if (const auto info = read_mp4_info(file)) {
        RUVO_FUZZ_EXPECT(info->width != 0 && info->height != 0);
        const auto moov = find_mp4_box(file, "moov");
        RUVO_FUZZ_EXPECT(moov && find_mp4_box(*moov, "mvhd") && find_mp4_box(*moov, "trak"));
    }
    return 0;
}
