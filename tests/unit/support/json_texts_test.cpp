// How values are named in messages, and how strings and floats are written.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "support/json_reader.h"
#include "support/json_writer.h"

namespace ruvo {
namespace {

// Each case pairs a text with a reader adapted to return text, so successes and failures of every
// typed read compare against one expected string.
TEST(JsonTexts, TypedReadsNameWhatTheyFoundAndWanted) {
    struct Case {
        std::string_view text;
        JsonResult<std::string> (*read)(const JsonValue&);
        std::string_view expected;
    };
    // Each adapter captures nothing, so it converts to the Case function pointer. It passes the
    // error on unchanged and turns a success into text: integers through std::to_string, floats
    // through format_json_float, booleans as yes or no, and a null optional string as none.
    auto u64 = [](const JsonValue& v) -> JsonResult<std::string> {
        auto r = json_u64(v);
        return r ? JsonResult<std::string>(std::to_string(*r)) : JsonResult<std::string>(r.error());
    };
    auto u32 = [](const JsonValue& v) -> JsonResult<std::string> {
        auto r = json_u32(v);
        return r ? JsonResult<std::string>(std::to_string(*r)) : JsonResult<std::string>(r.error());
    };
    auto i64 = [](const JsonValue& v) -> JsonResult<std::string> {
        auto r = json_i64(v);
        return r ? JsonResult<std::string>(std::to_string(*r)) : JsonResult<std::string>(r.error());
    };
    auto f64 = [](const JsonValue& v) -> JsonResult<std::string> {
        auto r = json_f64(v);
        return r ? JsonResult<std::string>(format_json_float(*r)) : JsonResult<std::string>(r.error());
    };
    auto boolean = [](const JsonValue& v) -> JsonResult<std::string> {
        auto r = json_bool(v);
        return r ? JsonResult<std::string>(*r ? "yes" : "no") : JsonResult<std::string>(r.error());
    };
    auto opt = [](const JsonValue& v) -> JsonResult<std::string> {
        auto r = json_optional_string(v);
        return r ? JsonResult<std::string>(r->value_or("none")) : JsonResult<std::string>(r.error());
    };
    // 18446744073709551616 overflows u64 and is reported as a floating point, as is 1e3 though it
    // is integral. 9223372036854775808 still fits u64, so it fails i64 as an integer out of range.
    // json_string needs no adapter since it already has the reader's signature.
    const Case cases[] = {
        {"0", u64, "0"},
        {"18446744073709551615", u64, "18446744073709551615"},
        {"-1", u64, "invalid value: integer `-1`, expected u64"},
        {"1.5", u64, "invalid type: floating point `1.5`, expected u64"},
        {"1e3", u64, "invalid type: floating point `1000.0`, expected u64"},
        {"18446744073709551616", u64, "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {"\"5\"", u64, "invalid type: string \"5\", expected u64"},
        {"4294967295", u32, "4294967295"},
        {"5000000000", u32, "invalid value: integer `5000000000`, expected u32"},
        {"-7", u32, "invalid value: integer `-7`, expected u32"},
        {"-9223372036854775808", i64, "-9223372036854775808"},
        {"9223372036854775808", i64, "invalid value: integer `9223372036854775808`, expected i64"},
        {"7", f64, "7.0"},
        {"-7", f64, "-7.0"},
        {"0.25", f64, "0.25"},
        {"{}", f64, "invalid type: map, expected f64"},
        {"true", boolean, "yes"},
        {"\"true\"", boolean, "invalid type: string \"true\", expected a boolean"},
        {"0", boolean, "invalid type: integer `0`, expected a boolean"},
        {"[]", json_string, "invalid type: sequence, expected a string"},
        {"false", json_string, "invalid type: boolean `false`, expected a string"},
        {"null", opt, "none"},
        {"\"r\"", opt, "r"},
        {"1", opt, "invalid type: integer `1`, expected a string"},
    };
    // Parsing must succeed for every text, so each expected message comes from the typed read,
    // never from the parser.
    for (const Case& c : cases) {
        auto doc = parse_json(c.text);
        ASSERT_TRUE(doc.ok()) << c.text;
        auto r = c.read(doc->root());
        // Success values and error messages share one expected column, so an unexpected success or
        // failure still shows up as a mismatch.
        EXPECT_EQ(r ? *r : r.error().message, c.expected) << c.text;
    }
}

TEST(JsonTexts, StringsAreQuotedAsInDebugOutput) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"abc", R"("abc")"},
        {"it's", R"("it's")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string_view("\0\t\r\n", 4), R"("\0\t\r\n")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80\""},
        {"\xc2\xa0|\xe2\x80\x8b|e\xcc\x81", R"("\u{a0}|\u{200b}|e\u{301}")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_debug_quote(in), out) << in;
}

TEST(JsonTexts, ChoicesAndFieldMessages) {
    constexpr std::array<std::string_view, 4> four = {"area", "full", "video", "annotate"};
    // One choice is written bare, two are joined with or, and three or more get the prefix one of
    // with commas between them.
    EXPECT_EQ(json_one_of(std::span(four).first(1)), "`area`");
    EXPECT_EQ(json_one_of(std::span(four).first(2)), "`area` or `full`");
    EXPECT_EQ(json_one_of(four), "one of `area`, `full`, `video`, `annotate`");
    EXPECT_EQ(json_unknown_variant("Area", four).message,
              "unknown variant `Area`, expected one of `area`, `full`, `video`, `annotate`");
    EXPECT_EQ(json_missing_field("upload").message, "missing field `upload`");
    EXPECT_EQ(json_duplicate_field("id", JsonPos{1, 9}).with_position(), "duplicate field `id` at line 1 column 9");
    EXPECT_EQ(json_invalid_length(1, "struct Upload with 2 elements").message,
              "invalid length 1, expected struct Upload with 2 elements");
}

// Integral values keep a trailing .0, and exponents have no plus sign or padding. The cases put
// the switch to an exponent between 0.00001 and 0.000001 and between 1e15 and 1e16. -0.0 keeps its
// sign, and NaN and -inf are spelt out.
TEST(JsonTexts, FloatsAreWrittenShortestWithAPoint) {
    const std::pair<double, std::string_view> cases[] = {
        {1.0, "1.0"},
        {1.5, "1.5"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {123456789.0, "123456789.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {2.5e20, "2.5e20"},
        {1e300, "1e300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {std::nan(""), "NaN"},
        {-HUGE_VAL, "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_json_float(value), text) << text;
}

TEST(JsonTexts, StringsAreEscapedLikeTheStateFileWants) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain / text", R"("plain / text")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string_view("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"\xc3\xa9\xe2\x80\x93\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x80\x93\xf0\x9f\x98\x80\""},
        {"", R"("")"},
    };
    for (const auto& [in, out] : cases) {
        // Starting from x checks that the text is appended after what the string holds rather than
        // replacing it.
        std::string written = "x";
        append_json_string(written, in);
        EXPECT_EQ(written, "x" + std::string(out)) << in;
        // What is written reads back as the same text.
        auto doc = parse_json(written.substr(1));
        ASSERT_TRUE(doc.ok()) << doc.error().with_position();
        EXPECT_EQ(doc->root().as_string(), in);
    }
}

}  // namespace
}  // namespace ruvo
