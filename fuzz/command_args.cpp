// A page command's arguments: the body a page sent (a JSON text, or raw bytes
// when the first input byte is zero) read through every kind of argument.
// Properties: no crash, and every refusal is the complete rejection text that
// names the key and the command.
#include <string>

#include "app/command_args.h"
#include "fuzz/property.h"

namespace {

template <class T>
void expect_named(const ruvo::Result<T>& read, std::string_view key) {
    if (read) return;
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `fuzz_command`: ";
    RUVO_FUZZ_EXPECT(read.error().size() > prefix.size());
    RUVO_FUZZ_EXPECT(read.error().compare(0, prefix.size(), prefix) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    const bool raw = size > 0 && data[0] == 0;
    const platform::Body body = raw ? platform::Body::from_bytes(platform::Bytes(data + 1, data + size))
                                    : platform::Body::from_json(std::string(fuzz::text_of(data, size)));
    const CommandArgs args("fuzz_command", body);

    expect_named(args.u64("id"), "id");
    expect_named(args.boolean("openAfter"), "openAfter");
    expect_named(args.string("text"), "text");
    expect_named(args.optional_string("logo"), "logo");
    expect_named(args.pressed("state"), "state");
    expect_named(args.optional_area("area"), "area");
    auto mode = args.capture_mode("mode");
    expect_named(mode, "mode");
    if (mode) RUVO_FUZZ_EXPECT(static_cast<int>(*mode) < 4);
    return 0;
}
