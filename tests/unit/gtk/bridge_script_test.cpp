/*
 * Checks how text becomes a JavaScript string literal. json_string escapes quotes, backslashes and
 * control characters, and passes non-ASCII text through. bridge_script places the window label in
 * a LABEL constant and fills its reject placeholder.
 */
#include <gtest/gtest.h>

#include "platform/gtk/bridge_script.h"

namespace ruvo::platform::gtk {
namespace {

TEST(BridgeScript, JsonStringEscapesWhatWouldEndOrBreakTheLiteral) {
    // The NUL case is built with an explicit length of 5, because a plain literal would end at the
    // \0.
    const std::pair<std::string, std::string> cases[] = {
        {"main", "\"main\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\r\t", "\"line\\nbreak\\r\\t\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f", "\"\\u001f\""},
        {"héllo ✓", "\"héllo ✓\""},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(json_string(text), literal);
}

TEST(BridgeScript, NamesItsWindowAsAStringLiteral) {
    const std::string script = bridge_script("editor");
    EXPECT_NE(script.find("const LABEL = \"editor\";"), std::string::npos);
    EXPECT_NE(script.find(answer_reject_type), std::string::npos);
    // No %REJECT% placeholder may remain in the finished script.
    EXPECT_EQ(script.find("%REJECT%"), std::string::npos);
}

}  // namespace
}  // namespace ruvo::platform::gtk
