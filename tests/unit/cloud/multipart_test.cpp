// The upload body, byte for byte, and the boundary.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cloud/capture_api.h"
#include "cloud/form_encoding.h"

namespace ruvo::cloud {
namespace {

// The fields arrive in the order policy, key, Content-Type, but the body sorts them by byte, and
// 'C' (0x43) sorts before 'k' and 'p'. The Content-Type field's value also becomes the file part's
// media type, even though the bytes look like a PNG.
TEST(MultipartBody, FieldsInByteOrderThenTheFile) {
    Upload upload{"https://up.test/", {{"policy", "p1"}, {"key", "captures/1"}, {"Content-Type", "image/jpeg"}}};
    // The length argument keeps the embedded NUL. The const char* constructor would stop there and
    // lose the last two bytes.
    const std::string file("\x89PNG\r\n\0x", 8);
    const std::string expected = std::string() +
        "--B\r\nContent-Disposition: form-data; name=\"Content-Type\"\r\n\r\nimage/jpeg\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\ncaptures/1\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"policy\"\r\n\r\np1\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"capture\"\r\nContent-Type: image/jpeg\r\n\r\n" +
        file + "\r\n--B--\r\n";
    EXPECT_EQ(multipart_body(upload, "B", file), expected);
}

// With no Content-Type field the file part falls back to image/png.
TEST(MultipartBody, WithoutFieldsTheFileIsAPngAlone) {
    Upload upload{"https://up.test/", {}};
    EXPECT_EQ(multipart_body(upload, "B", "data"),
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"capture\"\r\nContent-Type: image/png\r\n\r\n"
              "data\r\n--B--\r\n");
}

// "content-type" sorts before "empty", and the empty value leaves a bare \r\n before the next
// boundary. The empty file gives "\r\n\r\n\r\n--B--".
TEST(MultipartBody, EmptyValuesAndLowerCaseContentTypeAreFieldsOnly) {
    // Only the exact key "Content-Type" names the media type.
    Upload upload{"https://up.test/", {{"content-type", "text/plain"}, {"empty", ""}}};
    EXPECT_EQ(multipart_body(upload, "B", ""),
              "--B\r\nContent-Disposition: form-data; name=\"content-type\"\r\n\r\ntext/plain\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"capture\"\r\nContent-Type: image/png\r\n\r\n"
              "\r\n--B--\r\n");
}

// The 37 characters are the 5 of "ruvo-" plus 32 hex digits: 12, the version digit 4, 3 more, a
// variant digit from 8 to b, then 15. Fifty draws all differing shows the boundary is not fixed.
TEST(UploadBoundary, IsRuvoAndAVersion4UuidInHex) {
    const std::regex form("ruvo-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string b = upload_boundary();
        EXPECT_EQ(b.size(), 37u);
        EXPECT_TRUE(std::regex_match(b, form)) << b;
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(CaptureUrl, OnlyTheHashIsEncoded) {
    // Only '#' becomes %23, so the '/', '?' and space in the second case pass through untouched.
    EXPECT_EQ(capture_url("https://api.test", "a#b#c"), "https://api.test/captures/a%23b%23c");
    EXPECT_EQ(capture_url("https://api.test", "a/b?c d"), "https://api.test/captures/a/b?c d");
}

TEST(FormEncoding, FollowsTheWhatwgSerializer) {
    EXPECT_EQ(form_urlencode_component("AZaz09*-._"), "AZaz09*-._");
    // A space becomes '+', and '~' is encoded as %7E, since only letters, digits and *-._ are left
    // as they are.
    EXPECT_EQ(form_urlencode_component("a b+c&d=e~f/"), "a+b%2Bc%26d%3De%7Ef%2F");
    // Multibyte UTF-8 is encoded byte by byte in upper-case hex.
    EXPECT_EQ(form_urlencode_component("\xC3\xA9\n"), "%C3%A9%0A");
    // The pairs keep the given order rather than being sorted ("e" would sort before
    // "redirect_uri"), and an empty value still writes its "=".
    EXPECT_EQ(form_urlencode({{"client_id", "app"}, {"redirect_uri", "http://localhost:47821/callback"}, {"e", ""}}),
              "client_id=app&redirect_uri=http%3A%2F%2Flocalhost%3A47821%2Fcallback&e=");
    EXPECT_EQ(form_urlencode({}), "");
}

}  // namespace
}  // namespace ruvo::cloud
