// Sharing a screenshot: every way it can end, against the development cloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "account/session_end.h"
#include "capture/share_screenshot.h"
#include "flows/capture/cloud_flow.h"
#include "flows/capture/fixtures.h"
#include "flows/capture/read_only_folder.h"
#include "support/png.h"

namespace ruvo::test {
namespace {

// Appended to the reason in every no-link notice, because in those cases the picture goes on the
// clipboard instead of a link.
constexpr const char* CLIPBOARD_SENTENCE = " The screenshot is on your clipboard, ready to paste.";

// One failure injected into the cloud for matching requests. Paths in the table are leading parts,
// as /__upload/ stands for every upload and /captures/ for the finish of any record.
struct FailureRule {
    const char* method;
    const char* path;
    int status;
    // Defaults to one. The unauthorized cases use two, so the retry after renewing the token fails
    // too.
    int times = 1;
};

// One way of ending without a link: the account state, an optional injected failure, the expected
// notice, and what the cloud and the local store hold afterwards.
struct NoLinkCase {
    const char* name;
    Account account;
    std::optional<FailureRule> failure;
    const char* kind;
    const char* message;
    std::vector<std::string> requests;  // what the cloud saw, in order
    bool session_ended;
    // This is 1 for cases that fail at finish, because a record that was created and uploaded is
    // not deleted then.
    std::size_t captures_left;  // records the cloud still holds
};

void PrintTo(const NoLinkCase& c, std::ostream* os) { *os << c.name; }

// The full request sequence of a shared screenshot: token, create the record, upload the file,
// finish. {id} stands for the record id in request_lines.
const std::vector<std::string> kUpToFinish = {"POST /oauth2/token", "POST /captures", "POST /__upload/{id}/file",
                                              "PUT /captures/{id}"};

// SignedOut and Unreachable accounts make no cloud request at all. An upload refused after the
// record exists is followed by a DELETE, while a refused finish leaves the record behind.
const NoLinkCase kNoLinkCases[] = {
    {"SignedOut", Account::SignedOut, std::nullopt, "info", "Sign in to get a link you can share.", {}, false, 0},
    {"SessionRejectedAtToken", Account::Rejected, std::nullopt, "problem", "Your session ended, so there is no link.",
     {"POST /oauth2/token"}, true, 0},
    {"SignInServiceUnreachable", Account::Unreachable, std::nullopt, "problem",
     "Could not reach Ruvo, so there is no link.", {}, false, 0},
    {"TokenRequestFails", Account::SignedIn, FailureRule{"POST", "/oauth2/token", 500}, "problem",
     "Could not reach Ruvo, so there is no link.", {"POST /oauth2/token"}, false, 0},
    {"CreateRefused", Account::SignedIn, FailureRule{"POST", "/captures", 500}, "problem",
     "Could not upload the screenshot.", {"POST /oauth2/token", "POST /captures"}, false, 0},
    // A refused token is renewed once and the request made again; refused again, the session has ended.
    {"CreateUnauthorizedTwice", Account::SignedIn, FailureRule{"POST", "/captures", 401, 2}, "problem",
     "Your session ended, so there is no link.",
     {"POST /oauth2/token", "POST /captures", "POST /oauth2/token", "POST /captures"}, true, 0},
    {"UploadRefusedDeletesTheRecord", Account::SignedIn, FailureRule{"POST", "/__upload/", 403}, "problem",
     "Could not upload the screenshot.",
     {"POST /oauth2/token", "POST /captures", "POST /__upload/{id}/file", "DELETE /captures/{id}"}, false, 0},
    {"FinishRefusedKeepsTheRecord", Account::SignedIn, FailureRule{"PUT", "/captures/", 500}, "problem",
     "Could not upload the screenshot.", kUpToFinish, false, 1},
    {"FinishUnauthorizedTwiceEndsTheSession", Account::SignedIn, FailureRule{"PUT", "/captures/", 403, 2}, "problem",
     "Your session ended, so there is no link.",
     {"POST /oauth2/token", "POST /captures", "POST /__upload/{id}/file", "PUT /captures/{id}", "POST /oauth2/token",
      "PUT /captures/{id}"},
     true, 1},
};

// Screenshot sharing on top of CloudFlow, with helpers for an earlier history entry and for the
// state every run must end in.
class ShareScreenshot : public CloudFlow {
protected:
    // A capture from an earlier run, so that a session end shows in the history.
    void add_earlier_capture() {
        // Puts one entry in history so that a session end can be seen clearing it: the size goes
        // from 1 to 0.
        app->state->store.with([](Store& s) {
            s.history.push_back(Entry{1, "r1", "http://example.test/c/1", "http://example.test/c/1/image", 4, 3, 1,
                                      false});
            s.next_id = 1;
        });
    }

    // Every run must end idle and not uploading, with exactly one final event and no temporary
    // files. It broadcasts one state-changed event, plus one more once an upload has started.
    void expect_end_state(std::size_t broadcasts) {
        EXPECT_FALSE(app->state->busy.load());
        EXPECT_FALSE(app->state->uploading.load());
        EXPECT_EQ(shell.count_events("state-changed"), broadcasts);
        EXPECT_EQ(shell.final_events(), 1);
        EXPECT_TRUE(temp_dir_files().empty());
    }

    // The clipboard holds a decoded width, height and RGBA, so the fixture PNG is decoded too and
    // compared pixel by pixel.
    void expect_fixture_on_clipboard() {
        auto picture = shell.clipboard_image();
        ASSERT_TRUE(picture.has_value());
        auto expected = decode_png_rgba(make_png(SHOT_WIDTH, SHOT_HEIGHT));
        ASSERT_TRUE(expected.ok());
        EXPECT_EQ(picture->width, SHOT_WIDTH);
        EXPECT_EQ(picture->height, SHOT_HEIGHT);
        EXPECT_EQ(picture->rgba, expected->rgba);
    }
};

class NoLink : public ShareScreenshot, public ::testing::WithParamInterface<NoLinkCase> {};

TEST_P(NoLink, PictureGoesToTheClipboardWithTheReason) {
    const NoLinkCase& c = GetParam();
    prepare_account(c.account);
    add_earlier_capture();
    // Injected before start, so the rule is already in place for the first cloud request.
    if (c.failure) cloud().fail(c.failure->method, c.failure->path, c.failure->status, c.failure->times);

    start(CaptureMode::Area, CaptureSource::Tray);
    finish();

    // The notice is the case's reason followed by the clipboard sentence; for SignedOut, "Sign in
    // to get a link you can share." then that sentence.
    EXPECT_EQ(notice(), (Notice{c.kind, std::string(c.message) + CLIPBOARD_SENTENCE}));
    expect_fixture_on_clipboard();
    EXPECT_TRUE(main_shown());
    EXPECT_TRUE(shell.opened_urls().empty());
    EXPECT_EQ(cloud().request_lines(), c.requests);
    EXPECT_EQ(my_captures().size(), c.captures_left);

    // A session end sets the account problem to SESSION_ENDED and clears the stored session, the
    // in-memory session and the history, including the earlier entry.
    if (c.session_ended) {
        EXPECT_EQ(account_problem(), std::optional<std::string>(std::string(SESSION_ENDED)));
        EXPECT_FALSE(stored_session().has_value());
        EXPECT_FALSE(app->state->session.copy().has_value());
        EXPECT_TRUE(history().empty());
    } else {
        EXPECT_FALSE(account_problem().has_value());
        EXPECT_EQ(history().size(), 1u);  // only the earlier capture
    }
    // The upload line shows from the first cloud request on.
    const bool uploaded = std::count(c.requests.begin(), c.requests.end(), "POST /captures") > 0;
    // Whether POST /captures was made decides the broadcasts. CreateRefused made it and expects 2;
    // TokenRequestFails did not and expects 1.
    expect_end_state(uploaded ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, NoLink, ::testing::ValuesIn(kNoLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareScreenshot, SharedLinkIsCopiedListedSavedAndOpened) {
    sign_in();
    // before and after bracket the run, so taken_at, in milliseconds since the epoch, must fall
    // between them.
    const auto before = std::chrono::system_clock::now();
    start(CaptureMode::Full);
    finish();
    const auto after = std::chrono::system_clock::now();

    const auto cloud_captures = my_captures();
    ASSERT_EQ(cloud_captures.size(), 1u);
    const auto& record = cloud_captures[0];
    const Bytes png = make_png(SHOT_WIDTH, SHOT_HEIGHT);
    // The record's sizes must match the fixture PNG exactly, both in its bytes field and in the
    // uploaded file's size.
    EXPECT_EQ(record.at("bytes"), png.size());
    EXPECT_EQ(record.at("width"), SHOT_WIDTH);
    EXPECT_EQ(record.at("height"), SHOT_HEIGHT);
    EXPECT_EQ(record.at("video"), false);
    EXPECT_EQ(record.at("finished"), true);
    EXPECT_EQ(record.at("file").at("size"), png.size());
    const std::string id = record.at("id");
    const std::string url = cloud().url() + "/c/" + id;

    auto entries = history();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 1u);
    EXPECT_EQ(entries[0].remote_id, id);
    EXPECT_EQ(entries[0].url, url);
    EXPECT_EQ(entries[0].image_url, url + "/image");
    EXPECT_EQ(entries[0].width, SHOT_WIDTH);
    EXPECT_EQ(entries[0].height, SHOT_HEIGHT);
    EXPECT_FALSE(entries[0].video);
    EXPECT_EQ(record.at("takenAt"), entries[0].taken_at);
    const auto ms = [](auto t) {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
    };
    EXPECT_GE(entries[0].taken_at, ms(before));
    EXPECT_LE(entries[0].taken_at, ms(after));

    // Reads the saved state.json as text and only checks that the link appears in it, leaving its
    // layout free.
    std::ifstream saved(root / "data" / "state.json");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find(url), std::string::npos);

    EXPECT_EQ(shell.clipboard_text(), url);
    EXPECT_EQ(notice(), (Notice{"info", "Link copied. Paste it anywhere to share the screenshot."}));
    EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{url});
    EXPECT_FALSE(main_shown());
    EXPECT_EQ(cloud().request_lines(), kUpToFinish);
    // The upload's bearer token never goes to the upload target.
    for (const auto& r : cloud().requests()) {
        // Only requests whose path starts with /__upload/ are checked for an empty authorization
        // header.
        if (r.at("path").get<std::string>().rfind("/__upload/", 0) == 0) {
            EXPECT_EQ(r.at("authorization"), "");
        }
    }
    expect_end_state(2);
}

// An access token the service stopped taking early, while the refresh token
// is still good: renewed once, the same request again, and the link is made.
class RenewedOnce : public ShareScreenshot, public ::testing::WithParamInterface<const char*> {};

TEST_P(RenewedOnce, ARefusedAccessTokenIsRenewedAndTheLinkIsMade) {
    const std::string method = GetParam();
    // POST is creation at /captures; PUT is finishing at /captures/ followed by the record id.
    const std::string path = method == "POST" ? "/captures" : "/captures/";
    sign_in();
    // A single 401 only, so the retry with a renewed token succeeds.
    cloud().fail(method, path, 401);
    start(CaptureMode::Full);
    finish();

    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(shell.clipboard_text(), history()[0].url);
    EXPECT_EQ(account_problem(), std::nullopt);
    EXPECT_TRUE(stored_session().has_value());
    // The second try carries the renewed token.
    std::vector<std::string> tokens;
    // Collects the authorization of every create or finish request made with the chosen method.
    // There must be exactly two, the refused request and its retry, and they must differ.
    for (const auto& r : cloud().requests())
        if (r.at("method") == method && r.at("path").get<std::string>().rfind("/captures", 0) == 0)
            tokens.push_back(r.at("authorization"));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_NE(tokens[0], tokens[1]);
    const auto lines = cloud().request_lines();
    // Two token requests: the first use at sign-in and the renewal after the 401.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /oauth2/token"), 2);
}

INSTANTIATE_TEST_SUITE_P(CreateAndFinish, RenewedOnce, ::testing::Values("POST", "PUT"));

// With open_after off and setting the clipboard text failing, the link is neither opened nor
// copied, and the notice points to the list instead.
TEST_F(ShareScreenshot, SharedWithoutClipboardAndWithoutOpening) {
    sign_in();
    app->state->store.with([](Store& s) { s.open_after = false; });
    shell.make_fail("set_clipboard_text", "no clipboard owner");
    start(CaptureMode::Area);
    finish();

    EXPECT_EQ(notice(), (Notice{"info", "The screenshot is online. Copy its link from the list below."}));
    EXPECT_EQ(history().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root / "data" / "state.json"));
    EXPECT_TRUE(shell.opened_urls().empty());
    EXPECT_FALSE(shell.clipboard_text().has_value());
    EXPECT_FALSE(main_shown());
    expect_end_state(2);
}

class NotAWebLink : public ShareScreenshot, public ::testing::WithParamInterface<const char*> {};

// The service returns its own link for the created record. It is stored and copied, but
// opened_urls stays empty for each of these schemes.
TEST_P(NotAWebLink, IsCopiedAndListedButNeverOpened) {
    const std::string link = GetParam();
    sign_in();
    // The service names the link; upload and finish go through as usual.
    cloud().answer("POST", "/captures", 200,
                   {{"id", "c0ffee"},
                    {"url", link},
                    {"imageUrl", cloud().url() + "/i.png"},
                    {"upload", {{"url", cloud().url() + "/__upload/c0ffee/file"}, {"fields", nlohmann::json::object()}}}});
    // Upload and finish answers for the fixed id, so the flow reaches its end with the service's
    // link.
    cloud().answer("POST", "/__upload/c0ffee/", 204, nullptr);
    cloud().answer("PUT", "/captures/c0ffee", 204, nullptr);
    start(CaptureMode::Full);
    finish();
    EXPECT_EQ(notice(), (Notice{"info", "Link copied. Paste it anywhere to share the screenshot."}));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history().front().url, link);
    EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, NotAWebLink,
                         ::testing::Values("file:///etc/passwd", "ruvo-helper://run?cmd=rm", "javascript:alert(1)"));

// Work sent to a main thread that no longer runs is not counted as done, so there is no clipboard
// text and the notice falls back to the list.
TEST_F(ShareScreenshot, ClipboardWritesTheMainThreadNeverRanAreNotCopies) {
    sign_in();
    shell.end_main_loop();  // the program is closing: the main thread runs nothing more
    start(CaptureMode::Full);
    finish();
    EXPECT_EQ(notice(), (Notice{"info", "The screenshot is online. Copy its link from the list below."}));
    EXPECT_EQ(history().size(), 1u);
    EXPECT_FALSE(shell.clipboard_text().has_value());
    EXPECT_TRUE(shell.opened_urls().empty());
}

// Signed out, the picture would go on the clipboard; with the main loop ended, it must not be
// there.
TEST_F(ShareScreenshot, APictureTheMainThreadNeverPutOnTheClipboardIsNotThere) {
    shell.end_main_loop();
    start(CaptureMode::Area);
    finish();
    EXPECT_EQ(notice(), (Notice{"info", "Sign in to get a link you can share."}));
    EXPECT_FALSE(shell.clipboard_image().has_value());
}

// How state.json is kept from being written.
enum class SaveBlock { FolderInTheWay, ReadOnlyDataFolder };

class FailedSave : public ShareScreenshot, public ::testing::WithParamInterface<SaveBlock> {};

TEST_P(FailedSave, IsShownAsAProblemWithTheReasonAndTheLinkStaysCopied) {
    sign_in();
    // Lives for the whole test, so the data folder stays read-only until the test body returns.
    std::optional<ReadOnlyFolder> read_only;
    if (GetParam() == SaveBlock::FolderInTheWay) {
        // A folder where state.json should be: the rename onto it fails.
        std::filesystem::create_directories(root / "data" / "state.json" / "blocked");
    } else {
        read_only.emplace(root / "data");
        // Skips rather than fails when the guard reports why the folder could not be made
        // read-only.
        if (read_only->failure()) GTEST_SKIP() << "no read-only folder here: " << *read_only->failure();
    }
    // Stderr is captured around the run because the save error is reported there as one line.
    testing::internal::CaptureStderr();
    start(CaptureMode::Area);
    finish();
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string line_start = "could not save the list of captures: ";
    ASSERT_EQ(err.rfind(line_start, 0), 0u) << err;
    ASSERT_EQ(err.back(), '\n');
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The reason is the text between the fixed prefix and the final newline, and the notice must
    // repeat it word for word.
    const std::string reason = err.substr(line_start.size(), err.size() - line_start.size() - 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(notice(), (Notice{"problem", "Your recent captures could not be saved: " + reason}));

    // The failed save keeps the new entry in memory, and its link is still copied and opened.
    ASSERT_EQ(history().size(), 1u);  // kept in memory
    EXPECT_EQ(shell.clipboard_text(), history().front().url);
    EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{history().front().url});
    // Neither block leaves a regular state.json: the blocking folder stays a folder, and the
    // read-only folder gets no file.
    EXPECT_FALSE(std::filesystem::is_regular_file(root / "data" / "state.json"));
    expect_end_state(2);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedSave, ::testing::Values(SaveBlock::FolderInTheWay, SaveBlock::ReadOnlyDataFolder),
                         [](const auto& info) {
                             return info.param == SaveBlock::FolderInTheWay ? "FolderInTheWay" : "ReadOnlyDataFolder";
                         });

// A refused clipboard picture keeps the plain sign-in notice without the clipboard sentence. There
// is one broadcast, since no upload began.
TEST_F(ShareScreenshot, ClipboardRefusingThePictureLeavesTheMessageAlone) {
    shell.make_fail("set_clipboard_image", "no clipboard owner");
    start(CaptureMode::Area);
    finish();

    EXPECT_EQ(notice(), (Notice{"info", "Sign in to get a link you can share."}));
    EXPECT_FALSE(shell.clipboard_image().has_value());
    EXPECT_TRUE(main_shown());
    expect_end_state(1);
}

}  // namespace
}  // namespace ruvo::test
