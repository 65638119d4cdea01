// Reading the create answer and the token answer: what is accepted, and the
// reader's texts for what is not.
#include <gtest/gtest.h>

#include "cloud/started.h"
#include "cloud/tokens.h"

namespace ruvo::cloud {
namespace {

// The column right after the last byte of a one-line text.
std::string at_end(const std::string& text) { return " at line 1 column " + std::to_string(text.size()); }

// Surrounding spaces are accepted, and unknown members such as "extra" and upload's "acl" are
// skipped. A repeated key inside "fields" keeps its last value ("k2"), unlike a repeated struct
// field, which is refused below.
TEST(ReadStarted, AcceptsTheAnswerAndIgnoresOtherMembers) {
    auto s = read_started(
        R"( {"id":"c1","extra":[1,{"deep":null}],"url":"https://s.test/c1","imageUrl":"https://s.test/c1.png",)"
        R"("upload":{"url":"https://up.test/","fields":{"policy":"p","key":"k","key":"k2"},"acl":5}} )");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->id, "c1");
    EXPECT_EQ(s->url, "https://s.test/c1");
    EXPECT_EQ(s->image_url, "https://s.test/c1.png");
    EXPECT_EQ(s->upload.url, "https://up.test/");
    EXPECT_EQ(s->upload.fields, (std::map<std::string, std::string>{{"key", "k2"}, {"policy", "p"}}));
    EXPECT_FALSE(s->poster_upload.has_value());
}

// An Upload may also be a two-element array [url, fields], and members may come in any order.
TEST(ReadStarted, PosterUploadIsAbsentWhenNullAndReadWhenGiven) {
    auto none = read_started(R"({"id":"a","url":"u","imageUrl":"i","upload":["t",{}],"posterUpload":null})");
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->poster_upload.has_value());
    EXPECT_EQ(none->upload.url, "t");

    auto poster = read_started(
        R"({"posterUpload":{"url":"p","fields":{"Content-Type":"image/png"}},"id":"a","url":"u","imageUrl":"i","upload":{"fields":{},"url":"t"}})");
    ASSERT_TRUE(poster.ok()) << poster.error();
    ASSERT_TRUE(poster->poster_upload.has_value());
    EXPECT_EQ(poster->poster_upload->url, "p");
    EXPECT_EQ(poster->poster_upload->fields.at("Content-Type"), "image/png");
}

// The column counts characters read, starting at 1, so at_end points at the closing brace. With
// both `upload` and `id` missing, only one missing field is named.
TEST(ReadStarted, RefusesWithTheReadersTexts) {
    const std::string missing_image = R"({"id":"a","url":"u","upload":{"url":"t","fields":{}}})";
    const std::string missing_upload_and_id = R"({"url":"u","imageUrl":"i"})";
    const std::string id_number = R"({"id":5,"url":"u","imageUrl":"i","upload":{"url":"t","fields":{}}})";
    const std::string id_twice = R"({"id":"a","id":"b","url":"u","imageUrl":"i","upload":{"url":"t","fields":{}}})";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {missing_image, "missing field `imageUrl`" + at_end(missing_image)},
        {missing_upload_and_id, "missing field `upload`" + at_end(missing_upload_and_id)},
        // The members kept aside are read at the end of the object.
        {id_number, "invalid type: integer `5`, expected a string" + at_end(id_number)},
        {id_twice, "duplicate field `id`" + at_end(id_twice)},
        {R"({"id":"a","url":"u","imageUrl":"i","upload":{"url":"t","fields":{}}} x)", "trailing characters at line 1 column 70"},
        {R"(["a","u","i",["t",{}]])", "invalid type: sequence, expected struct Started at line 1 column 1"},
        {R"("started")", "invalid type: string \"started\", expected struct Started at line 1 column 9"},
        {R"({"upload":["t",{}],"upload":["t",{}]})", "duplicate field `upload` at line 1 column 28"},
        {R"({"upload":["t"]})", "invalid length 1, expected struct Upload with 2 elements at line 1 column 15"},
        {R"({"upload":["t",{},3]})", "trailing characters at line 1 column 19"},
        {R"({"upload":{"fields":{}}})", "missing field `url` at line 1 column 23"},
        {R"({"upload":{"url":"t"}})", "missing field `fields` at line 1 column 21"},
        {R"({"upload":{"url":"t","fields":{"k":1}}})", "invalid type: integer `1`, expected a string at line 1 column 37"},
        {R"({"upload":"t"})", "invalid type: string \"t\", expected struct Upload at line 1 column 13"},
        {R"({"posterUpload":5})", "invalid type: integer `5`, expected struct Upload at line 1 column 18"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"id":"a",)", "EOF while parsing a value at line 1 column 10"},
    };
    for (const auto& c : cases) {
        auto s = read_started(c.text);
        ASSERT_FALSE(s.ok()) << c.text;
        EXPECT_EQ(s.error(), c.error) << c.text;
    }
}

TEST(ReadStarted, OtherMembersAreKeptWholeSoTheirProblemsCount) {
    // A broken surrogate escape is a problem for a reader that keeps the
    // value, and it comes before the later member's type error...
    auto s = read_started(R"({"extra":"\ud800x","upload":5})");
    ASSERT_FALSE(s.ok());
    // Only the prefix is compared, so the exact column is not pinned.
    EXPECT_EQ(s.error().rfind("unexpected end of hex escape at line 1 column ", 0), 0u) << s.error();
    // ...while members that a record skips are not looked into.
    auto t = read_tokens(R"({"scope":"\ud800x","access_token":"a","id_token":"i","expires_in":1})");
    EXPECT_TRUE(t.ok()) << t.error();
}

// token_type and scope are accepted and not checked. refresh_token may be null or absent, and both
// give an empty optional.
TEST(ReadTokens, AcceptsObjectsAndFourElementArrays) {
    auto full = read_tokens(
        R"({"access_token":"a","token_type":"Bearer","id_token":"h.p.","refresh_token":"r","expires_in":3600,"scope":"openid email"})");
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(full->access_token, "a");
    EXPECT_EQ(full->id_token, "h.p.");
    EXPECT_EQ(full->refresh_token, std::optional<std::string>("r"));
    EXPECT_EQ(full->expires_in, 3600u);

    for (const char* text : {R"({"access_token":"a","id_token":"i","refresh_token":null,"expires_in":0})",
                             R"({"access_token":"a","id_token":"i","expires_in":0})"}) {
        auto t = read_tokens(text);
        ASSERT_TRUE(t.ok()) << t.error();
        EXPECT_FALSE(t->refresh_token.has_value()) << text;
    }

    // The array order is access_token, id_token, refresh_token, expires_in, and expires_in reaches
    // 2^64-1, the largest u64.
    auto array = read_tokens(R"(["a","i",null,18446744073709551615])");
    ASSERT_TRUE(array.ok()) << array.error();
    EXPECT_EQ(array->expires_in, 18446744073709551615u);
    EXPECT_FALSE(array->refresh_token.has_value());
}

// A string, a float and a negative expires_in each give their own text. Column 54 is the closing
// quote of "3600", and 51 is the last digit of -1.
TEST(ReadTokens, RefusesWithTheReadersTexts) {
    const std::string lacking = R"({"id_token":"i"})";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {lacking, "missing field `access_token`" + at_end(lacking)},
        {R"({"access_token":"a","id_token":"i","expires_in":"3600"})", "invalid type: string \"3600\", expected u64 at line 1 column 54"},
        {R"({"access_token":"a","id_token":"i","expires_in":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 52"},
        {R"({"access_token":"a","id_token":"i","expires_in":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 51"},
        {R"({"access_token":"a","access_token":"b"})", "duplicate field `access_token` at line 1 column 35"},
        {R"({"access_token":"a","id_token":7})", "invalid type: integer `7`, expected a string at line 1 column 33"},
        {R"({"access_token":"a","id_token":"i","refresh_token":1,"expires_in":1})", "invalid type: integer `1`, expected a string at line 1 column 53"},
        {R"(["a","i",null])", "invalid length 3, expected struct Tokens with 4 elements at line 1 column 14"},
        {R"(["a","i",null,1,2])", "trailing characters at line 1 column 17"},
        {R"(true)", "invalid type: boolean `true`, expected struct Tokens at line 1 column 4"},
        {R"({"access_token":"a","id_token":"i","expires_in":1}{})", "trailing characters at line 1 column 51"},
    };
    for (const auto& c : cases) {
        auto t = read_tokens(c.text);
        ASSERT_FALSE(t.ok()) << c.text;
        EXPECT_EQ(t.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace ruvo::cloud
