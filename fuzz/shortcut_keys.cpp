// Shortcut strings as the desktop layer reads them: into a physical key with
// its modifiers (global key grabs), and into the desktop portal's trigger
// words and back from a desktop's description of what it bound. The input is
// a shortcut string, then after the first line feed a trigger as a desktop
// might describe it. Properties: a shortcut that reads names its key by a
// key-code name that reads back as the same key, and the same combination
// written in the program's own order reads the same; the portal trigger made
// from it is the same trigger as itself in any letter case; comparing two
// triggers does not depend on their order.
#include <cctype>
#include <string>

#include "fuzz/property.h"
#include "platform/gtk/shortcut_keys.h"
#include "platform/wayland/portal_trigger.h"

namespace {

std::string in_case(std::string_view text, int (*change)(int)) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    namespace keys = ruvo::platform::gtk;
    const auto [shortcut, described] = fuzz::split_once(fuzz::text_of(data, size), '\n');

    RUVO_FUZZ_EXPECT(keys::same_trigger(shortcut, described) == keys::same_trigger(described, shortcut));

    const auto combo = keys::parse_shortcut(shortcut);
    if (!combo) {
        RUVO_FUZZ_EXPECT(!combo.error().empty());
        return 0;
    }
    RUVO_FUZZ_EXPECT(!combo->key.xkb_name.empty() && combo->key.xkb_name.size() <= 4);
    const auto code = keys::code_for_xkb_name(combo->key.xkb_name);
    RUVO_FUZZ_EXPECT(code.has_value());
    RUVO_FUZZ_EXPECT(keys::physical_key(*code) == combo->key);

    std::string canonical;
    if (combo->control) canonical += "Control+";
    if (combo->alt) canonical += "Alt+";
    if (combo->shift) canonical += "Shift+";
    if (combo->super) canonical += "Super+";
    canonical += *code;
    const auto again = keys::parse_shortcut(canonical);
    RUVO_FUZZ_EXPECT(again && *again == *combo);

    if (const auto trigger = keys::portal_trigger(*combo)) {
        RUVO_FUZZ_EXPECT(keys::same_trigger(*trigger, *trigger));
        RUVO_FUZZ_EXPECT(keys::same_trigger(*trigger, in_case(*trigger, ::tolower)));
        RUVO_FUZZ_EXPECT(keys::same_trigger(in_case(*trigger, ::toupper), *trigger));
    }
    return 0;
}
