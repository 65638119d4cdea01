// The capture requests against the development cloud.
#include <gtest/gtest.h>

#include <memory>

#include "cloud/capture_api.h"
#include "support/devcloud_process.h"

namespace ruvo::cloud {
namespace {

using nlohmann::json;

// Starts one development cloud process and one session token for the whole suite. Both are static
// and shared by every test, and TearDown calls reset on the process after each test.
class CaptureApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cloud_ = std::make_unique<test::DevcloudProcess>();
        token_ = cloud_->session("shots@devcloud.test")["access_token"].get<std::string>();
    }
    static void TearDownTestSuite() { cloud_.reset(); }
    void TearDown() override { cloud_->reset(); }

    static const std::string& base() { return cloud_->base_url(); }

    // Sends a plain GET with no authorization set, so image addresses are checked as fetched
    // without the token.
    static HttpOutcome fetch(const std::string& url) {
        HttpRequest r;
        r.method = "GET";
        r.url = url;
        return HttpAgent().send(r);
    }

    static json screenshot_body(std::size_t bytes) {
        return {{"bytes", bytes}, {"height", 2}, {"takenAt", 1700000000000}, {"width", 3}};
    }

    static inline std::unique_ptr<test::DevcloudProcess> cloud_;
    static inline std::string token_;
};

TEST_F(CaptureApi, CreateUploadFinishThenDelete) {
    const std::string png = "\x89PNG\r\n\x1a\n-a-screenshot-";
    auto started = create_capture(base(), token_, screenshot_body(png.size()));
    ASSERT_TRUE(started.ok()) << started.error().text;
    EXPECT_EQ(started->url, base() + "/c/" + started->id);
    // A screenshot body carries no kind, and its answer has no poster target.
    EXPECT_FALSE(started->poster_upload.has_value());

    // The order is create, then upload to the target that create handed back, then finish; the
    // image is fetched only after all three.
    auto uploaded = upload_file(started->upload, png);
    ASSERT_TRUE(uploaded.ok()) << uploaded.error().text;
    auto finished = finish_capture(base(), token_, started->id);
    ASSERT_TRUE(finished.ok()) << finished.error().text;

    auto picture = fetch(started->image_url);
    ASSERT_TRUE(picture.ok()) << picture.error().text();
    EXPECT_EQ(picture->body, png);

    // The upload target never saw the access token; finish sent no body.
    json seen = cloud_->call("/__devcloud/requests");
    ASSERT_EQ(seen.size(), 4u);  // create, upload, finish, the picture
    EXPECT_EQ(seen[0]["authorization"], "Bearer " + token_);
    EXPECT_EQ(seen[0]["contentType"], "application/json");
    EXPECT_EQ(seen[1]["authorization"], "");
    // The upload is a multipart form whose boundary starts with "ruvo-".
    EXPECT_EQ(seen[1]["contentType"].get<std::string>().rfind("multipart/form-data; boundary=ruvo-", 0), 0u);
    EXPECT_EQ(seen[2]["method"], "PUT");
    EXPECT_EQ(seen[2]["bodyBytes"], 0);

    auto deleted = delete_capture(base(), token_, started->id);
    ASSERT_TRUE(deleted.ok()) << deleted.error().text;
    // After delete, the image address answers 404, reported as a status error.
    auto gone = fetch(started->image_url);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().status, 404);
}

TEST_F(CaptureApi, AVideoGetsAPosterTarget) {
    const std::string mp4 = "....ftypisom-a-video-";
    const std::string poster = "\x89PNG\r\n\x1a\n-a-poster-";
    // Marking the body's kind as video yields a second target for the poster, and the main
    // target's form declares video/mp4.
    json body = {{"bytes", mp4.size()}, {"durationMs", 7000}, {"height", 2}, {"kind", "video"}, {"takenAt", 1}, {"width", 3}};
    auto started = create_capture(base(), token_, body);
    ASSERT_TRUE(started.ok()) << started.error().text;
    ASSERT_TRUE(started->poster_upload.has_value());
    EXPECT_EQ(started->upload.fields.at("Content-Type"), "video/mp4");
    // The poster goes first, then the video, then finish; the image address then serves the
    // poster's bytes.
    ASSERT_TRUE(upload_file(*started->poster_upload, poster).ok());
    ASSERT_TRUE(upload_file(started->upload, mp4).ok());
    ASSERT_TRUE(finish_capture(base(), token_, started->id).ok());
    auto thumbnail = fetch(started->image_url);
    ASSERT_TRUE(thumbnail.ok());
    EXPECT_EQ(thumbnail->body, poster);
}

TEST_F(CaptureApi, AnUnknownTokenIsUnauthorized) {
    auto created = create_capture(base(), "not-a-token", screenshot_body(4));
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(created.error().is_unauthorized());

    auto started = create_capture(base(), token_, screenshot_body(4));
    ASSERT_TRUE(started.ok());
    // Finish with a wrong token and delete with an empty one both fail as unauthorized.
    for (auto outcome : {finish_capture(base(), "not-a-token", started->id), delete_capture(base(), "", started->id)}) {
        ASSERT_FALSE(outcome.ok());
        EXPECT_TRUE(outcome.error().is_unauthorized());
    }
}

TEST_F(CaptureApi, ErrorStatusesAreFailuresWithTheAddress) {
    // This rule makes the cloud answer POST /captures with 500, which is a failure but not an
    // unauthorized one.
    cloud_->fail({{"method", "POST"}, {"path", "/captures"}, {"status", 500}});
    auto created = create_capture(base(), token_, screenshot_body(4));
    ASSERT_FALSE(created.ok());
    EXPECT_FALSE(created.error().is_unauthorized());
    EXPECT_EQ(created.error().text, base() + "/captures: status code 500");

    auto finished = finish_capture(base(), token_, "no-such-id");
    ASSERT_FALSE(finished.ok());
    // The text names the address of the request that failed, here the finish path with its id.
    EXPECT_EQ(finished.error().text, base() + "/captures/no-such-id: status code 404");
}

TEST_F(CaptureApi, TheUploadTargetNeverGivesUnauthorized) {
    auto started = create_capture(base(), token_, screenshot_body(4));
    ASSERT_TRUE(started.ok());
    // Even a 403, which the API's own calls report as unauthorized, is a plain failure when the
    // upload target sends it.
    cloud_->fail({{"method", "POST"}, {"path", "/__upload/"}, {"status", 403}});
    auto refused = upload_file(started->upload, "abcd");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().is_unauthorized());
    EXPECT_EQ(refused.error().text, started->upload.url + ": status code 403");

    // A form that does not carry the fields handed out is refused by the target.
    Upload tampered = started->upload;
    // Changing only the policy field of a copy is enough for a 403, and the original target is
    // left as it was.
    tampered.fields["policy"] = "forged";
    auto forged = upload_file(tampered, "abcd");
    ASSERT_FALSE(forged.ok());
    EXPECT_FALSE(forged.error().is_unauthorized());
    EXPECT_EQ(forged.error().text, started->upload.url + ": status code 403");
}

TEST_F(CaptureApi, AnUnreadableCreateAnswerIsAFailure) {
    // A 201 whose body lacks upload fails while parsing. Column 20 is the end of the 20-character
    // body, where the parser finds the field missing.
    cloud_->fail({{"method", "POST"}, {"path", "/captures"}, {"status", 201}, {"body", R"({"id":"x","url":"u"})"}});
    auto created = create_capture(base(), token_, screenshot_body(4));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().text, "Failed to read JSON: missing field `upload` at line 1 column 20");
}

TEST_F(CaptureApi, ASlowAnswerEndsAtTheTimeLimit) {
    cloud_->fail({{"method", "POST"}, {"path", "/captures"}, {"status", 0}, {"delay_ms", 2000}});
    Limits limits;
    // The 300 ms request limit ends the call long before the cloud's 2000 ms delay would.
    limits.request = Millis(300);
    auto created = create_capture(base(), token_, screenshot_body(4), limits);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().text.rfind(base() + "/captures: Network Error: timed out", 0), 0u) << created.error().text;
}

}  // namespace
}  // namespace ruvo::cloud
