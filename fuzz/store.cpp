// state.json on arbitrary bytes. Properties: load_store never fails and always
// sets the path; a Store that was read, written and read again is the same,
// and writing it once more gives the same text.
#include "fuzz/property.h"
#include "fuzz/scratch_dir.h"
#include "state/store_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const auto first = fuzz::scratch_dir() / "state.json";
    const auto second = fuzz::scratch_dir() / "again" / "state.json";
    fuzz::write_file(first, fuzz::text_of(data, size));

    Store read = load_store(first);
    RUVO_FUZZ_EXPECT(read.path == first);

    const std::string text = store_to_text(read);
    read.path = second;
    RUVO_FUZZ_EXPECT(save_store(read).ok());
    Store again = load_store(second);
    RUVO_FUZZ_EXPECT(again == read);
    RUVO_FUZZ_EXPECT(store_to_text(again) == text);
    return 0;
}
