// Sharing a recording against the development cloud. A video is shared only
// with a link: every case without one drops it.
#include <gtest/gtest.h>

#include <algorithm>

#include "account/session_end.h"
#include "capture/selection.h"
#include "capture/video_flow.h"
#include "flows/capture/cloud_flow.h"
#include "flows/capture/fixtures.h"

namespace ruvo::test {
namespace {

// Video sharing on a single 1440 by 900 display at scale 1, always recording the area
// 100,200,300,150.
class ShareVideo : public CloudFlow {
protected:
    void SetUp() override {
        CloudFlow::SetUp();
        shell.set_monitors({platform::Monitor{0, 0, 1440, 900, 1.0}}, platform::Point{10, 10});
    }

    // Starts a recording, waits until the selection slot is filled, then answers with the area and
    // lets the flow finish. The answer has to follow the wait, or it is dropped with nobody
    // waiting.
    void record(CaptureSource source = CaptureSource::Shortcut) {
        start(CaptureMode::Video, source);
        ASSERT_TRUE(wait_until(
            [&] { return app->state->pending_selection.with([](auto& slot) { return slot.has_value(); }); },
            "the selection to wait for its answer"));
        selection_finished(*app, Area{100, 200, 300, 150});
        finish();
    }

    void expect_end_state(std::size_t broadcasts) {
        EXPECT_FALSE(app->state->busy.load());
        EXPECT_FALSE(app->state->uploading.load());
        EXPECT_EQ(shell.count_events("state-changed"), broadcasts);
        EXPECT_EQ(shell.final_events(), 1);
        EXPECT_TRUE(temp_dir_files().empty());
    }
};

// A full share: five requests, a history entry marked as video, the link copied and opened, and
// the main window not shown.
TEST_F(ShareVideo, SharedWithItsPoster) {
    sign_in();
    record();

    const auto captures = my_captures();
    ASSERT_EQ(captures.size(), 1u);
    const auto& c = captures[0];
    // The fixture recording is 7000 ms long at 1920 by 1080, and the cloud record and the history
    // must report exactly these values.
    const Bytes mp4 = make_mp4(7000, 1920, 1080);
    EXPECT_EQ(c.at("video"), true);
    EXPECT_EQ(c.at("bytes"), mp4.size());
    EXPECT_EQ(c.at("durationMs"), 7000);
    EXPECT_EQ(c.at("width"), 1920);
    EXPECT_EQ(c.at("height"), 1080);
    EXPECT_EQ(c.at("file").at("size"), mp4.size());
    EXPECT_EQ(c.at("poster").at("size"), make_png(SHOT_WIDTH, SHOT_HEIGHT).size());
    EXPECT_EQ(c.at("finished"), true);
    const std::string url = cloud().url() + "/c/" + c.at("id").get<std::string>();

    // The poster is uploaded before the file, both after the record is created and before it is
    // finished.
    EXPECT_EQ(cloud().request_lines(),
              (std::vector<std::string>{"POST /oauth2/token", "POST /captures", "POST /__upload/{id}/poster",
                                        "POST /__upload/{id}/file", "PUT /captures/{id}"}));
    auto entries = history();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].video);
    EXPECT_EQ(entries[0].url, url);
    EXPECT_EQ(entries[0].image_url, url + "/image");
    EXPECT_EQ(entries[0].width, 1920u);
    EXPECT_EQ(entries[0].height, 1080u);
    EXPECT_EQ(entries[0].taken_at, c.at("takenAt"));

    EXPECT_EQ(shell.clipboard_text(), url);
    EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{url});
    EXPECT_EQ(notice(), (Notice{"info", "Link copied. Paste it anywhere to share the video."}));
    EXPECT_FALSE(main_shown());
    expect_end_state(2);
}

TEST_F(ShareVideo, PosterThatIsRefusedIsLeftOut) {
    sign_in();
    // With open_after off and setting the clipboard text failing, the notice points to the list.
    // The single 500 on an upload lands on the poster, and the file still goes up.
    app->state->store.with([](Store& s) { s.open_after = false; });
    shell.make_fail("set_clipboard_text", "no clipboard owner");
    cloud().fail("POST", "/__upload/", 500, 1);  // the poster goes first
    record();

    const auto captures = my_captures();
    ASSERT_EQ(captures.size(), 1u);
    // A refused poster leaves the record marked as not uploaded on the poster, yet finished.
    EXPECT_EQ(captures[0].at("poster").at("uploaded"), false);
    EXPECT_EQ(captures[0].at("finished"), true);
    EXPECT_EQ(notice(), (Notice{"info", "The video is online. Copy its link from the list below."}));
    EXPECT_TRUE(shell.opened_urls().empty());
    EXPECT_EQ(history().size(), 1u);
    expect_end_state(2);
}

struct NotSharedCase {
    const char* name;
    Account account;
    const char* fail_method;  // null: no failure on demand
    const char* fail_path;
    int fail_status;
    int fail_times;
    const char* kind;
    const char* text;
    std::vector<std::string> requests;
    bool session_ended;
};

void PrintTo(const NotSharedCase& c, std::ostream* os) { *os << c.name; }

// Unlike a screenshot, a video has no clipboard fallback: without a link it is dropped, so the
// text asks the user to record again.
constexpr const char* VIDEO_SESSION_ENDED =
    "Your session ended, so the video was not shared. Sign in and record again.";

// VideoUploadRefusedDeletesTheRecord fails two uploads, the poster and then the file, and only
// then is the record deleted. A refused poster alone does not stop sharing.
const NotSharedCase kNotSharedCases[] = {
    {"SessionRejectedAtToken", Account::Rejected, nullptr, nullptr, 0, 0, "problem", VIDEO_SESSION_ENDED,
     {"POST /oauth2/token"}, true},
    {"SignInServiceUnreachable", Account::Unreachable, nullptr, nullptr, 0, 0, "problem",
     "Could not reach Ruvo, so the video was not shared.", {}, false},
    {"CreateRefused", Account::SignedIn, "POST", "/captures", 500, 1, "problem", "Could not upload the video.",
     {"POST /oauth2/token", "POST /captures"}, false},
    {"VideoUploadRefusedDeletesTheRecord", Account::SignedIn, "POST", "/__upload/", 403, 2, "problem",
     "Could not upload the video.",
     {"POST /oauth2/token", "POST /captures", "POST /__upload/{id}/poster", "POST /__upload/{id}/file",
      "DELETE /captures/{id}"},
     false},
    {"FinishUnauthorizedTwiceEndsTheSession", Account::SignedIn, "PUT", "/captures/", 401, 2, "problem",
     VIDEO_SESSION_ENDED,
     {"POST /oauth2/token", "POST /captures", "POST /__upload/{id}/poster", "POST /__upload/{id}/file",
      "PUT /captures/{id}", "POST /oauth2/token", "PUT /captures/{id}"},
     true},
};

class NotShared : public ShareVideo, public ::testing::WithParamInterface<NotSharedCase> {};

TEST_P(NotShared, NoticeSaysWhyAndTheVideoIsDropped) {
    const NotSharedCase& c = GetParam();
    prepare_account(c.account);
    if (c.fail_method) cloud().fail(c.fail_method, c.fail_path, c.fail_status, c.fail_times);
    // Started from the tray. Each case must leave no history and nothing on the clipboard, neither
    // text nor picture.
    record(CaptureSource::Tray);

    EXPECT_EQ(notice(), (Notice{c.kind, c.text}));
    EXPECT_TRUE(main_shown());
    EXPECT_EQ(cloud().request_lines(), c.requests);
    EXPECT_TRUE(history().empty());
    EXPECT_FALSE(shell.clipboard_text().has_value());
    EXPECT_FALSE(shell.clipboard_image().has_value());
    // An account problem is present exactly when the session ended.
    EXPECT_EQ(account_problem().has_value(), c.session_ended);
    if (c.session_ended) {
        EXPECT_FALSE(stored_session().has_value());
    }
    // As for screenshots, there are 2 broadcasts once POST /captures was made, and 1 otherwise.
    const bool uploaded = std::count(c.requests.begin(), c.requests.end(), "POST /captures") > 0;
    expect_end_state(uploaded ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, NotShared, ::testing::ValuesIn(kNotSharedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ruvo::test
