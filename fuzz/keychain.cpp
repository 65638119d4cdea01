// The stored session: a keychain whose main item and numbered pieces come from
// the input (items separated by 0xFF; an item of the one byte 0xFE is absent).
// Properties: a loaded session is valid UTF-8, and is the main item itself or
// the pieces its marker names joined; saving any text and loading it again
// gives it back, or fails with the length text and leaves nothing stored.
#include <string>
#include <vector>

#include "account/keychain_store.h"
#include "fuzz/property.h"
#include "platform/fake/fake_platform.h"
#include "support/utf8_text.h"

namespace {

using namespace ruvo;

std::vector<std::optional<std::string>> split_items(std::string_view text) {
    std::vector<std::optional<std::string>> items;
    while (true) {
        const auto at = text.find('\xFF');
        const std::string_view item = text.substr(0, at);
        if (item == "\xFE") items.emplace_back();
        else items.emplace_back(std::string(item));
        if (at == std::string_view::npos) return items;
        text.remove_prefix(at + 1);
    }
}

// What load_session should give for these items.
std::optional<std::string> expected_session(const std::vector<std::optional<std::string>>& items) {
    const auto& main = items[0];
    if (!main || !utf8::is_valid(*main)) return std::nullopt;
    const auto count = parse_pieces_marker(*main);
    if (!count) return main;
    RUVO_FUZZ_EXPECT(*count >= 1 && *count <= MAX_PIECES);
    std::string joined;
    for (std::size_t n = 1; n <= *count; ++n) {
        if (n >= items.size() || !items[n] || !utf8::is_valid(*items[n])) return std::nullopt;
        joined += *items[n];
    }
    return joined;
}

void expect_round_trip(const std::string& value) {
    platform::FakeKeychain keychain;
    const Status saved = save_session(keychain, value);
    if (saved) {
        RUVO_FUZZ_EXPECT(load_session(keychain) == value);
        delete_session(keychain);
        RUVO_FUZZ_EXPECT(keychain.items().empty());
        return;
    }
    RUVO_FUZZ_EXPECT(saved.error() == SESSION_TOO_LONG);
    RUVO_FUZZ_EXPECT(utf8::char_starts(value).size() - 1 > PIECE_CHARS * MAX_PIECES);
    RUVO_FUZZ_EXPECT(keychain.items().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto items = split_items(fuzz::text_of(data, size));
    platform::FakeKeychain keychain;
    if (items[0]) RUVO_FUZZ_EXPECT(keychain.write(std::string(KEYCHAIN_SERVICE), std::string(SESSION_ACCOUNT), *items[0]).ok());
    for (std::size_t n = 1; n < items.size(); ++n)
        if (items[n]) RUVO_FUZZ_EXPECT(keychain.write(std::string(KEYCHAIN_SERVICE), piece_account(n), *items[n]).ok());

    const auto loaded = load_session(keychain);
    RUVO_FUZZ_EXPECT(loaded == expected_session(items));
    if (loaded) {
        RUVO_FUZZ_EXPECT(utf8::is_valid(*loaded));
        expect_round_trip(*loaded);
    }
    if (items[0] && utf8::is_valid(*items[0])) expect_round_trip(*items[0]);
    return 0;
}
