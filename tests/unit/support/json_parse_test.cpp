// Whole-text parsing: accepted values with their kinds, and the exact syntax
// messages with their positions.
#include <gtest/gtest.h>

#include "support/json_reader.h"

namespace ruvo {
namespace {

// Turns a parse into one string to compare: the error and its position after "error: ", or
// json_unexpected's description of the root. That description names the kind, and for scalars also
// the value, as in "integer `5`"; an array is just "sequence".
std::string outcome(std::string_view text) {
    auto doc = parse_json(text);
    if (!doc) return "error: " + doc.error().with_position();
    return json_unexpected(doc->root());
}

// One input text and the string outcome must return for it.
struct Case {
    std::string_view text;
    std::string_view expected;
};

// Integers stay integers while they fit in u64 or, when negative, in i64 down to
// -9223372036854775808; one past either end becomes floating point. A fraction or exponent makes a
// float, so 1.0 stays floating point. -0 is a float as well, and 1e-400 underflows to 0.0 instead
// of failing.
TEST(JsonParse, AcceptsValuesAndKeepsNumberKinds) {
    const Case cases[] = {
        {" \t\r\n 5 \n", "integer `5`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"18446744073709551616", "floating point `1.8446744073709552e19`"},  // past u64: a float
        {"-1", "integer `-1`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"-9223372036854775809", "floating point `-9.223372036854776e18`"},
        {"-0", "floating point `-0.0`"},
        {"1.0", "floating point `1.0`"},
        {"1.5", "floating point `1.5`"},
        {"2.5E-3", "floating point `0.0025`"},
        {"1e300", "floating point `1e300`"},
        {"1e-400", "floating point `0.0`"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"null", "null"},
        {R"("a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00")", "string \"a\\\"b\\\\c/\\u{8}\\u{c}\\n\\r\\té😀\""},
        {"[]", "sequence"},
        {"[1, [2, {}]]", "sequence"},
        {"{}", "map"},
        {R"({"a": [1], "b": {"c": null}})", "map"},
    };
    // The input text follows any mismatch so the failing case can be found.
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(JsonParse, SyntaxErrorsCarryTheStreamReadersTextAndPosition) {
    const Case cases[] = {
        {"", "error: EOF while parsing a value at line 1 column 0"},
        {"  \n ", "error: EOF while parsing a value at line 2 column 1"},
        {"x", "error: expected value at line 1 column 1"},
        {"nul", "error: EOF while parsing a value at line 1 column 3"},
        {"tru e", "error: expected ident at line 1 column 4"},
        {"NaN", "error: expected value at line 1 column 1"},
        {"[1,]", "error: trailing comma at line 1 column 4"},
        {R"({"a":1,})", "error: trailing comma at line 1 column 8"},
        {"[1 2]", "error: expected `,` or `]` at line 1 column 4"},
        {R"({"a":1 "b":2})", "error: expected `,` or `}` at line 1 column 8"},
        {R"({"a" 1})", "error: expected `:` at line 1 column 6"},
        {"{1:2}", "error: key must be a string at line 1 column 2"},
        {"[1,2", "error: EOF while parsing a list at line 1 column 4"},
        {R"({"a":1)", "error: EOF while parsing an object at line 1 column 6"},
        {R"({"a":1,)", "error: EOF while parsing a value at line 1 column 7"},
        {R"({"a")", "error: EOF while parsing an object at line 1 column 4"},
        {R"("abc)", "error: EOF while parsing a string at line 1 column 4"},
        {"\"a\nb\"", "error: control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"a\x01\"", "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {R"("\x")", "error: invalid escape at line 1 column 3"},
        {R"("\u12g4")", "error: invalid escape at line 1 column 7"},
        {R"("\ud800")", "error: unexpected end of hex escape at line 1 column 8"},
        {R"("\ud800\n")", "error: unexpected end of hex escape at line 1 column 9"},
        {R"("\udc00")", "error: lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800\u0041")", "error: lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\xff\"", "error: invalid unicode code point at line 1 column 3"},
        {"\"\xed\xa0\x80\"", "error: invalid unicode code point at line 1 column 5"},  // a surrogate in UTF-8
        {"01", "error: invalid number at line 1 column 2"},
        {"-", "error: EOF while parsing a value at line 1 column 1"},
        {"-x", "error: invalid number at line 1 column 2"},
        {"1.", "error: EOF while parsing a value at line 1 column 2"},
        {"1.e5", "error: invalid number at line 1 column 3"},
        {"1e", "error: EOF while parsing a value at line 1 column 2"},
        {"1e+x", "error: invalid number at line 1 column 4"},
        {".5", "error: expected value at line 1 column 1"},
        {"1e400", "error: number out of range at line 1 column 5"},
        {"[1e400]", "error: number out of range at line 1 column 7"},  // the byte after the number was read too
        {"1e99999999999", "error: number out of range at line 1 column 12"},
        {R"({"a":1} x)", "error: trailing characters at line 1 column 9"},
        {"1 2", "error: trailing characters at line 1 column 3"},
        {"{}\n\n  }", "error: trailing characters at line 3 column 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// The 128th opening bracket is the one refused. 127 nested arrays parse; with 128 the error lands
// at column 128, just after the bracket that would open that level.
TEST(JsonParse, NestingStopsAt128Levels) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_json(ok).ok());
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(outcome(deep), "error: recursion limit exceeded at line 1 column 128");
}

// Repeated keys stay separate members in text order. find returns the last value for a key and
// nullptr when the key is absent.
TEST(JsonParse, ObjectsKeepEveryMemberInOrderWithPositions) {
    auto doc = parse_json("{\n  \"b\": 1,\n  \"a\" : true,\n  \"b\": \"x\"\n}");
    ASSERT_TRUE(doc.ok()) << doc.error().with_position();
    const JsonValue& root = doc->root();
    ASSERT_EQ(root.members().size(), 3u);
    EXPECT_EQ(root.members()[0].key, "b");
    EXPECT_EQ(root.members()[1].key, "a");
    EXPECT_EQ(root.members()[2].key, "b");
    // A map built from the object holds the last one.
    ASSERT_NE(root.find("b"), nullptr);
    EXPECT_EQ(root.find("b")->as_string(), "x");
    EXPECT_EQ(root.find("c"), nullptr);
    // Duplicates are reported after the key, its whitespace and the colon.
    EXPECT_EQ(root.members()[1].key_position, (JsonPos{3, 7}));
    // In `  "b": "x"` the two spaces and the three bytes of "b" reach column 5, and the colon
    // makes it 6.
    EXPECT_EQ(root.members()[2].key_position, (JsonPos{4, 6}));
    // A number's position includes the byte read after it; a string ends at its quote.
    EXPECT_EQ(root.members()[0].value.position(), (JsonPos{2, 9}));
    EXPECT_EQ(root.members()[2].value.position(), (JsonPos{4, 10}));
    EXPECT_EQ(root.position(), (JsonPos{1, 1}));
    EXPECT_EQ(root.end_position(), (JsonPos{5, 1}));
}

// Unlike parse_json, JsonDocument::read keeps the tree built before a syntax error. It marks the
// enclosing object as cut and puts a Broken value carrying the error where the next value should
// be. doc.check() reports that same error.
TEST(JsonParse, ReadKeepsTheTreeUpToTheBreak) {
    JsonDocument doc = JsonDocument::read(R"({"a": [1, 2], "b": tru)");
    const JsonValue& root = doc.root();
    EXPECT_TRUE(root.cut());
    ASSERT_EQ(root.members().size(), 2u);
    EXPECT_FALSE(root.members()[0].value.cut());
    EXPECT_EQ(root.members()[0].value.items().size(), 2u);
    EXPECT_EQ(root.members()[1].value.kind(), JsonKind::Broken);
    ASSERT_NE(root.members()[1].value.problem(), nullptr);
    EXPECT_EQ(root.members()[1].value.problem()->with_position(), "EOF while parsing a value at line 1 column 22");
    EXPECT_EQ(doc.check().error().with_position(), "EOF while parsing a value at line 1 column 22");
}

TEST(JsonParse, KeepingAValueChecksWhatSkippingItDoesNot) {
    JsonDocument doc = JsonDocument::read(R"({"a":"ok","b":[1,"\ud800"],"c":{"d":1e400}})");
    const auto& m = doc.root().members();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(m[0].value.check().ok());
    EXPECT_TRUE(m[1].value.skip().ok());
    EXPECT_EQ(m[1].value.check().error().with_position(), "unexpected end of hex escape at line 1 column 25");
    EXPECT_TRUE(m[2].value.skip().ok());
    // Column 42 is the closing brace after 1e400, read to end the number: the digits fill columns
    // 37 to 41.
    EXPECT_EQ(m[2].value.check().error().with_position(), "number out of range at line 1 column 42");
    // The whole document reports the first of them.
    EXPECT_EQ(doc.check().error().message, "unexpected end of hex escape");
}

// with_position adds " at line L column C" only when the error carries a position; with
// std::nullopt the message stands alone.
TEST(JsonParse, WithPositionOnlyWhenKnown) {
    EXPECT_EQ((JsonError{"missing field `id`", JsonPos{2, 7}}.with_position()), "missing field `id` at line 2 column 7");
    EXPECT_EQ((JsonError{"missing field `id`", std::nullopt}.with_position()), "missing field `id`");
}

}  // namespace
}  // namespace ruvo
