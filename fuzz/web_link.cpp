// The link check that stands before the desktop's opener: only http and https
// addresses are opened. Properties: an accepted address begins with one of
// those schemes and a colon, in any letter case, and nothing before that colon
// differs from them; every such address is accepted.
#include <cctype>
#include <string>

#include "fuzz/property.h"
#include "support/web_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url = ruvo::fuzz::text_of(data, size);
    std::string head(url.substr(0, 6));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool web = head.starts_with("http:") || head.starts_with("https:");
    RUVO_FUZZ_EXPECT(ruvo::is_web_link(url) == web);
    return 0;
}
