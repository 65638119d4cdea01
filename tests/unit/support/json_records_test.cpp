// Records read from JSON text and from parsed values: the first problem in
// text order, with the texts and positions of a serde-style reader.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "support/json_reader.h"

namespace ruvo {
namespace {

// A token answer: three required fields and an optional one.
struct Tokens {
    std::string access_token;
    std::string id_token;
    std::optional<std::string> refresh_token;
    std::uint64_t expires_in = 0;
};

// The callback's field index is the position in this table, so 0 to 3 match the switch in
// read_tokens. The same order fixes the four array elements and the order in which missing fields
// are reported; only refresh_token may be absent.
constexpr JsonFieldSpec kTokenFields[] = {
    {"access_token"}, {"id_token"}, {"refresh_token", JsonPresence::Optional}, {"expires_in"}};

// Reads a whole text as Tokens, then the end of the text; "ok" or the error.
std::string read_tokens(std::string_view text, Tokens* out = nullptr) {
    // read does not stop at a syntax error, so read_json_struct can still report a type error that
    // comes earlier in the text.
    JsonDocument doc = JsonDocument::read(text);
    Tokens t;
    // The lambda runs once per known field with its index. Each branch converts the value, and
    // assign stores it or passes the conversion error on. Unknown keys such as "scope" below never
    // reach the lambda, since the default branch would refuse an array as u64.
    JsonStatus st = read_json_struct(doc.root(), "Tokens", kTokenFields, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         switch (field) {
                                             case 0: return assign(t.access_token, json_string(v));
                                             case 1: return assign(t.id_token, json_string(v));
                                             case 2: return assign(t.refresh_token, json_optional_string(v));
                                             // Index 3, expires_in.
                                             default: return assign(t.expires_in, json_u64(v));
                                         }
                                     });
    // finish runs only after a good record, so trailing text is reported only when nothing earlier
    // failed. *out is written only when both steps succeed.
    if (st) st = doc.finish();
    if (!st) return st.error().with_position();
    if (out) *out = t;
    return "ok";
}

struct RecordCase {
    std::string_view text;
    std::string_view expected;
};

// The object form takes members in any order, skips unknown ones and accepts null for the optional
// token. The array form takes fields by position, and expires_in holds the whole u64 range.
TEST(JsonRecords, ReadsObjectAndArrayForms) {
    Tokens t;
    EXPECT_EQ(read_tokens(R"( {"scope":[1,{"x":null}],"expires_in":3600,"id_token":"i",
        "access_token":"a","refresh_token":null} )", &t), "ok");
    EXPECT_EQ(t.access_token, "a");
    EXPECT_EQ(t.id_token, "i");
    EXPECT_FALSE(t.refresh_token.has_value());
    EXPECT_EQ(t.expires_in, 3600u);

    EXPECT_EQ(read_tokens(R"(["a","i","r",18446744073709551615])", &t), "ok");
    EXPECT_EQ(t.refresh_token, std::optional<std::string>("r"));
    EXPECT_EQ(t.expires_in, 18446744073709551615u);
}

TEST(JsonRecords, ReportsTheFirstProblemInTextOrder) {
    // A wrong-kind value is reported just after it. In the first case "x" fills columns 49 to 51.
    // In {"expires_in":-1} the closing brace read after the number gives 17, and a sequence is
    // reported just after its opening bracket, at 15.
    const RecordCase cases[] = {
        // the wrong kind, or a number that does not fit, at the value
        {R"({"access_token":"a","id_token":"b","expires_in":"x"})",
         "invalid type: string \"x\", expected u64 at line 1 column 51"},
        {R"({"expires_in":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 17"},
        {R"({"expires_in":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 18"},
        {R"({"expires_in":[1,2)", "invalid type: sequence, expected u64 at line 1 column 15"},
        {R"({"access_token":null})", "invalid type: null, expected a string at line 1 column 20"},
        {R"({"refresh_token":5})", "invalid type: integer `5`, expected a string at line 1 column 19"},
        {R"("tok")", "invalid type: string \"tok\", expected struct Tokens at line 1 column 5"},
        {"\n  true", "invalid type: boolean `true`, expected struct Tokens at line 2 column 6"},
        // a type error comes before a syntax error further on
        {R"({"expires_in":"x", )", "invalid type: string \"x\", expected u64 at line 1 column 17"},
        // missing fields: declaration order, at the closing brace
        {R"({"access_token":"a","expires_in":5})", "missing field `id_token` at line 1 column 35"},
        {"{\"x\":1\n}", "missing field `access_token` at line 2 column 1"},
        // a duplicate is reported at its key, before its value is looked at
        {R"({"access_token":"a", "access_token" :"b"})", "duplicate field `access_token` at line 1 column 37"},
        {R"({"access_token":"a","access_token":tru)", "duplicate field `access_token` at line 1 column 35"},
        // arrays: short is invalid length at the bracket, long is trailing characters at the extra element
        {R"(["a","b",null])", "invalid length 3, expected struct Tokens with 4 elements at line 1 column 14"},
        {R"([])", "invalid length 0, expected struct Tokens with 4 elements at line 1 column 2"},
        {R"(["a","b",null,5,6])", "trailing characters at line 1 column 17"},
        {R"(["a","b",null,5,)", "trailing characters at line 1 column 16"},
        {R"(["a","b",null,5,])", "trailing comma at line 1 column 17"},
        {R"(["a","b",null)", "EOF while parsing a list at line 1 column 13"},
        // syntax errors met on the way
        {R"({"access_token":"a","id_token":"b","expires_in":1)", "EOF while parsing an object at line 1 column 49"},
        {R"({"access_token":"a" "id_token":"b"})", "expected `,` or `}` at line 1 column 21"},
        {R"({"access_token":"a","id_token":"b","expires_in":1} x)", "trailing characters at line 1 column 52"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const RecordCase& c : cases) EXPECT_EQ(read_tokens(c.text), c.expected) << c.text;
}

// Members with keys outside the field list get syntax-only checking. A lone surrogate, an
// out-of-range number or the byte refused as an invalid code point inside them does not fail the
// read, while the same content in a read field does.
TEST(JsonRecords, SkippedMembersAreOnlyCheckedForSyntax) {
    const std::string_view rest = R"("access_token":"a","id_token":"b","expires_in":1})";
    // What only a typed read refuses passes in a member nobody reads...
    EXPECT_EQ(read_tokens(std::string(R"({"x":"\ud800",)") + std::string(rest)), "ok");
    EXPECT_EQ(read_tokens(std::string(R"({"x":[1e400],)") + std::string(rest)), "ok");
    EXPECT_EQ(read_tokens(std::string("{\"x\":\"\xff\",") + std::string(rest)), "ok");
    // ...but not in one that is read.
    EXPECT_EQ(read_tokens(R"({"access_token":"\ud800"})"), "unexpected end of hex escape at line 1 column 24");
    EXPECT_EQ(read_tokens(R"({"expires_in":1e400})"), "number out of range at line 1 column 20");
    // Keys are always read as strings.
    EXPECT_EQ(read_tokens(R"({"\udc00":1})"), "lone leading surrogate in hex escape at line 1 column 8");
    // A syntax error inside a skipped member is worded as the skipping reader words it.
    EXPECT_EQ(read_tokens(R"({"x":[1,]})"), "expected value at line 1 column 9");
    EXPECT_EQ(read_tokens(R"({"x":{"y":1,}})"), "key must be a string at line 1 column 13");
    EXPECT_EQ(read_tokens(R"({"x":-)"), "invalid number at line 1 column 6");
    EXPECT_EQ(read_tokens(R"({"x":{"y":1,)"), "EOF while parsing an object at line 1 column 12");
    // The same errors in a generic read of the whole text.
    EXPECT_EQ(JsonDocument::read(R"({"x":[1,]})").check().error().message, "trailing comma");
    EXPECT_EQ(JsonDocument::read(R"({"x":-)").check().error().message, "EOF while parsing a value");
}

// A Defaulted field may be absent in both forms: the object may leave out "video" and the array
// may stop after two elements. A shorter array still fails, with a length message that counts all
// three fields.
TEST(JsonRecords, DefaultedFieldsMayBeLeftOut) {
    // An entry whose last field defaults: seven or eight array elements.
    constexpr JsonFieldSpec fields[] = {{"id"}, {"w"}, {"video", JsonPresence::Defaulted}};
    auto read = [&](std::string_view text) {
        JsonDocument doc = JsonDocument::read(text);
        std::uint64_t id = 0;
        std::uint32_t w = 0;
        bool video = false;
        JsonStatus st = read_json_struct(doc.root(), "Entry", fields, JsonMode::Text,
                                         [&](std::size_t f, const JsonValue& v) -> JsonStatus {
                                             if (f == 0) return assign(id, json_u64(v));
                                             if (f == 1) return assign(w, json_u32(v));
                                             return assign(video, json_bool(v));
                                         });
        return st ? "ok " + std::to_string(id) + " " + std::to_string(w) + " " + (video ? "video" : "shot")
                  : st.error().with_position();
    };
    EXPECT_EQ(read(R"({"w":2,"id":1})"), "ok 1 2 shot");
    EXPECT_EQ(read(R"([1,2])"), "ok 1 2 shot");
    EXPECT_EQ(read(R"([1,2,true])"), "ok 1 2 video");
    EXPECT_EQ(read(R"([1])"), "invalid length 1, expected struct Entry with 3 elements at line 1 column 3");
    // 5000000000 is past u32's 4294967295, so it is an invalid value, not an invalid type. Column
    // 23 is the closing brace read after the ten digits in columns 13 to 22.
    EXPECT_EQ(read(R"({"id":1,"w":5000000000})"), "invalid value: integer `5000000000`, expected u32 at line 1 column 23");
    // The byte after a number is read before the problem is reported, a line feed too.
    EXPECT_EQ(read("{\"id\":1,\"w\":5000000000\n}"), "invalid value: integer `5000000000`, expected u32 at line 2 column 0");
    // "yes" fills columns 23 to 27, and the error sits at its closing quote.
    EXPECT_EQ(read(R"({"id":1,"w":2,"video":"yes"})"), "invalid type: string \"yes\", expected a boolean at line 1 column 27");
}

// Value mode reads a tree that parse_json has fully checked, so its errors carry no position. An
// array longer than the fields fails as invalid length here, where Text mode reports the extra
// element as trailing characters.
TEST(JsonRecords, ValueModeHasNoPositionsAndRefusesLongArrays) {
    constexpr JsonFieldSpec fields[] = {{"ctrl", JsonPresence::Defaulted}, {"alt", JsonPresence::Defaulted},
                                        {"shift", JsonPresence::Defaulted}, {"meta", JsonPresence::Defaulted},
                                        {"code"}};
    auto read = [&](std::string_view text) {
        auto doc = parse_json(text);
        if (!doc) return "parse: " + doc.error().with_position();
        bool flags[4] = {};
        std::string code;
        JsonStatus st = read_json_struct(doc->root(), "Pressed", fields, JsonMode::Value,
                                         [&](std::size_t f, const JsonValue& v) -> JsonStatus {
                                             // Indices 0 to 3 are the four Defaulted flags in
                                             // table order, and 4 is the required code.
                                             if (f < 4) return assign(flags[f], json_bool(v));
                                             return assign(code, json_string(v));
                                         });
        if (!st) return st.error().with_position();
        // Renders the set flags as letters before "+" and the code, so ctrl and shift with KeyA
        // give "CS+KeyA".
        return std::string(flags[0] ? "C" : "") + (flags[1] ? "A" : "") + (flags[2] ? "S" : "") +
               (flags[3] ? "M" : "") + "+" + code;
    };
    EXPECT_EQ(read(R"({"ctrl":true,"shift":true,"code":"KeyA","extra":[]})"), "CS+KeyA");
    EXPECT_EQ(read(R"([false,true,false,true,"F5"])"), "AM+F5");
    EXPECT_EQ(read(R"({"ctrl":true})"), "missing field `code`");
    EXPECT_EQ(read(R"({"code":"A","code":"B"})"), "duplicate field `code`");
    EXPECT_EQ(read(R"({"ctrl":null,"code":"A"})"), "invalid type: null, expected a boolean");
    EXPECT_EQ(read(R"([true,true,true,true])"), "invalid length 4, expected struct Pressed with 5 elements");
    EXPECT_EQ(read(R"([true,true,true,true,"A",1])"), "invalid length 6, expected fewer elements in array");
    EXPECT_EQ(read(R"("KeyA")"), "invalid type: string \"KeyA\", expected struct Pressed");
}

// read_json_map calls back once per member in text order. With "k" repeated, the later "2"
// overwrites the first value in the std::map.
TEST(JsonRecords, MapsAndSequences) {
    JsonDocument doc = JsonDocument::read(R"({"k":"1","Content-Type":"image/png","k":"2"})");
    std::map<std::string, std::string> fields;
    JsonStatus st = read_json_map(doc.root(), JsonMode::Text, [&](const std::string& key, const JsonValue& v) {
        return assign(fields[key], json_string(v));
    });
    ASSERT_TRUE(st.ok()) << st.error().with_position();
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"Content-Type", "image/png"}, {"k", "2"}}));

    // The callback only converts. Errors come from the root's kind, a member's kind, or the
    // object's own syntax, such as the missing closing brace after "1" ending at column 8.
    auto map_error = [](std::string_view text) {
        JsonDocument d = JsonDocument::read(text);
        JsonStatus s = read_json_map(d.root(), JsonMode::Text, [](const std::string&, const JsonValue& v) -> JsonStatus {
            auto r = json_string(v);
            if (!r) return r.error();
            return {};
        });
        return s ? std::string("ok") : s.error().with_position();
    };
    EXPECT_EQ(map_error(R"(["a"])"), "invalid type: sequence, expected a map at line 1 column 1");
    EXPECT_EQ(map_error(R"({"a":1})"), "invalid type: integer `1`, expected a string at line 1 column 7");
    EXPECT_EQ(map_error(R"({"a":"1")"), "EOF while parsing an object at line 1 column 8");

    // read_json_seq calls back once per element in order. Each call appends a slot and then fills
    // it, so numbers keeps the text order, with integers read as doubles.
    std::vector<double> numbers;
    JsonDocument seq = JsonDocument::read("[1, -2, 0.5]");
    ASSERT_TRUE(read_json_seq(seq.root(), JsonMode::Text, [&](const JsonValue& v) {
                    numbers.push_back(0);
                    return assign(numbers.back(), json_f64(v));
                }).ok());
    EXPECT_EQ(numbers, (std::vector<double>{1, -2, 0.5}));
    JsonDocument not_seq = JsonDocument::read(R"({"a":1})");
    // In Value mode a map offered as a sequence fails without a position.
    EXPECT_EQ(read_json_seq(not_seq.root(), JsonMode::Value, [](const JsonValue&) { return JsonStatus(); })
                  .error()
                  .with_position(),
              "invalid type: map, expected a sequence");
}

// json_variant returns the index of the matching word in modes. It accepts a bare string, or a map
// with a single key whose value is null. Matching is case-sensitive, so "Area" is unknown. In Text
// mode a bare 5 fails with "expected value" at column 1 rather than the type message Value mode
// gives.
TEST(JsonRecords, UnitWordsAsVariants) {
    constexpr std::array<std::string_view, 4> modes = {"area", "full", "video", "annotate"};
    auto read = [&](std::string_view text, JsonMode mode) {
        auto doc = parse_json(text);
        auto r = json_variant(doc->root(), modes, mode);
        // The index as decimal text, or the error with its position when one is known.
        return r ? std::to_string(*r) : r.error().with_position();
    };
    EXPECT_EQ(read(R"("annotate")", JsonMode::Value), "3");
    EXPECT_EQ(read(R"("Area")", JsonMode::Value),
              "unknown variant `Area`, expected one of `area`, `full`, `video`, `annotate`");
    EXPECT_EQ(read(R"({"video":null})", JsonMode::Value), "2");
    EXPECT_EQ(read(R"({"video":1})", JsonMode::Value), "invalid type: integer `1`, expected unit");
    EXPECT_EQ(read(R"({})", JsonMode::Value), "invalid value: map, expected map with a single key");
    EXPECT_EQ(read(R"(5)", JsonMode::Value), "invalid type: integer `5`, expected string or map");
    EXPECT_EQ(read(R"(null)", JsonMode::Value), "invalid type: null, expected string or map");
    EXPECT_EQ(read(R"( "full")", JsonMode::Text), "1");
    EXPECT_EQ(read(R"("ful")", JsonMode::Text),
              "unknown variant `ful`, expected one of `area`, `full`, `video`, `annotate` at line 1 column 5");
    EXPECT_EQ(read(R"(5)", JsonMode::Text), "expected value at line 1 column 1");
}

}  // namespace
}  // namespace ruvo
