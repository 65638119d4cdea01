/*
 * Checks read_pressed, which takes a key press either as an object or as an array in the order
 * ctrl, alt, shift, meta, code. In both forms the four flags may be left out but the code may not.
 * Other shapes are refused with fixed error texts.
 */
#include "state/pressed.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

// A JSON parse failure is returned as it is, so read_pressed only ever sees a parsed value.
JsonResult<Pressed> read(std::string_view text) {
    auto doc = parse_json(text);
    EXPECT_TRUE(doc.ok()) << text;
    if (!doc) return doc.error();
    return read_pressed(doc->root());
}

TEST(Pressed, AcceptedForms) {
    struct Case {
        const char* text;
        Pressed expected;
    };
    // Keys the reader does not know, such as repeat and key, are skipped, even when they are null.
    const Case cases[] = {
        {R"({"ctrl": true, "alt": false, "shift": true, "meta": false, "code": "KeyS"})",
         {true, false, true, false, "KeyS"}},
        {R"({"code": "F5"})", {false, false, false, false, "F5"}},
        {R"({"meta": true, "code": "ArrowUp", "repeat": false, "key": null})", {false, false, false, true, "ArrowUp"}},
        {R"([false, true, false, true, "Digit1"])", {false, true, false, true, "Digit1"}},
    };
    for (const auto& c : cases) {
        auto p = read(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error().message;
        EXPECT_EQ(*p, c.expected) << c.text;
    }
}

TEST(Pressed, RefusedFormsAndTheirTexts) {
    // A flag that is present must be a boolean: a null is refused even though a missing flag
    // defaults.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"ctrl": true})", "missing field `code`"},
        {R"({"alt": true, "alt": true, "code": "KeyS"})", "duplicate field `alt`"},
        {R"({"ctrl": null, "code": "KeyS"})", "invalid type: null, expected a boolean"},
        {R"({"code": 5})", "invalid type: integer `5`, expected a string"},
        {R"([true, true, true, true])", "invalid length 4, expected struct Pressed with 5 elements"},
        // The flags may default; the missing code is what fails, at its index.
        {R"([])", "invalid length 4, expected struct Pressed with 5 elements"},
        {R"([true, true, true, true, "KeyS", 1])", "invalid length 6, expected fewer elements in array"},
        {R"("KeyS")", "invalid type: string \"KeyS\", expected struct Pressed"},
        {"null", "invalid type: null, expected struct Pressed"},
    };
    for (const auto& [text, message] : cases) {
        auto p = read(text);
        ASSERT_FALSE(p.ok()) << text;
        EXPECT_EQ(p.error().message, message) << text;
    }
}

}  // namespace
}  // namespace ruvo
