// What the loopback server received from a browser, as the sign-in callback
// reads it. Properties: only a GET of /callback with the expected state is the
// callback; a code is never empty; every text that comes out of the request
// (code, error, decoded query values) is valid UTF-8; a parsed target's path
// starts with "/".
#include <string>

#include "account/callback_server.h"
#include "account/callback_url.h"
#include "fuzz/property.h"
#include "support/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ruvo;
    static const std::string state = "Zm9vYmFyLXN0YXRlLTAxMjM0NTY3ODk";
    const std::string_view received = fuzz::text_of(data, size);

    const CallbackRequest request = read_callback_request(received, state);
    if (request.is_callback) {
        RUVO_FUZZ_EXPECT(received.find(state) != std::string_view::npos || received.find('%') != std::string_view::npos ||
                         received.find('+') != std::string_view::npos);
        RUVO_FUZZ_EXPECT(request.outcome.kind != CallbackOutcome::Kind::Cancelled);
        if (request.outcome.kind == CallbackOutcome::Kind::Code) RUVO_FUZZ_EXPECT(!request.outcome.text.empty());
        RUVO_FUZZ_EXPECT(utf8::is_valid(request.outcome.text));
    }

    // The URL pieces on their own, with the whole input as the target.
    RUVO_FUZZ_EXPECT(utf8::is_valid(form_urldecode(received)));
    if (const auto url = parse_callback_target(received)) {
        RUVO_FUZZ_EXPECT(!url->path.empty() && url->path.front() == '/');
        for (std::string_view name : {"state", "code", "error", "error_description"})
            if (const auto value = query_param(*url, name)) RUVO_FUZZ_EXPECT(utf8::is_valid(*value));
    }
    return 0;
}
