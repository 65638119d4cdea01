// Capture and annotate: the handshake between the waiting capture thread and
// the editor page, and what becomes of each answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/run.h"
#include "capture/annotate_flow.h"
#include "capture/finish_edit.h"
#include "flows/capture/fixtures.h"
#include "flows/capture/harness.h"

namespace ruvo::test {
namespace {

constexpr const char* SIGNED_OUT_ON_CLIPBOARD =
    "Sign in to get a link you can share. The screenshot is on your clipboard, ready to paste.";

class Annotate : public CaptureFlow {
protected:
    void SetUp() override {
        CaptureFlow::SetUp();
        // The hook is installed after the base SetUp and forwards each shell window event to
        // on_window_event, so closing the editor window in the shell reaches the annotate flow as
        // it would outside a test.
        shell.hooks.on_window_event = [this](const std::string& label, platform::WindowEvent event) {
            return on_window_event(*app, label, event);
        };
    }

    // Starts an annotation and waits until the editor is open and answerable.
    void open_editor(CaptureSource source = CaptureSource::Shortcut) {
        start(CaptureMode::Annotate, source);
        ASSERT_TRUE(wait_until(
            [&] {
                // Both conditions are awaited: the window alone does not prove the capture thread
                // has filled pending_edit, and answers sent before that slot holds a value would
                // find nothing waiting.
                return shell.window_exists(EDITOR_WINDOW) &&
                       app->state->pending_edit.with([](auto& slot) { return slot.has_value(); });
            },
            "the editor to open and wait for its answer"));
    }

    // Checks the cleanup every ended run must leave: no window, an empty slot, a late picture
    // request refused, busy cleared, exactly one final event and no files left in the temp
    // directory.
    void expect_editor_gone() {
        EXPECT_FALSE(shell.window_exists(EDITOR_WINDOW));
        EXPECT_FALSE(app->state->pending_edit.with([](auto& slot) { return slot.has_value(); }));
        auto late = editor_picture(*app);
        ASSERT_FALSE(late.ok());
        EXPECT_EQ(late.error(), "There is no capture to annotate.");
        EXPECT_FALSE(app->state->busy.load());
        EXPECT_EQ(shell.final_events(), 1);
        EXPECT_TRUE(temp_dir_files().empty());
    }
};

TEST_F(Annotate, DoneSharesTheEditedPicture) {
    open_editor(CaptureSource::Window);

    auto options = shell.window_options(EDITOR_WINDOW);
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->page, "editor.html");
    EXPECT_EQ(options->title, "Annotate \u2013 Davodo Ruvo");
    EXPECT_EQ(options->width, 1100);
    EXPECT_EQ(options->height, 760);
    EXPECT_EQ(options->min_width, 640);
    EXPECT_EQ(options->min_height, 420);
    EXPECT_TRUE(options->center);
    EXPECT_TRUE(options->focused);
    EXPECT_TRUE(options->decorations);
    EXPECT_TRUE(options->resizable);
    // The focus request follows the window from the capture thread.
    EXPECT_TRUE(wait_until([&] { return requested("focus_window editor"); }, "the editor's focus request"));

    // The page gets the screenshot exactly as the tool wrote it.
    auto picture = editor_picture(*app);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(*picture, make_png(SHOT_WIDTH, SHOT_HEIGHT));

    // The edited picture is 30 by 20, unlike the captured shot, so the clipboard size below shows
    // the edited bytes were shared rather than the original.
    ASSERT_TRUE(editor_done(*app, platform::Body::from_bytes(make_png(30, 20))).ok());
    finish();

    auto clip = shell.clipboard_image();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->width, 30u);
    EXPECT_EQ(clip->height, 20u);
    EXPECT_EQ(notice(), (Notice{"info", SIGNED_OUT_ON_CLIPBOARD}));
    EXPECT_TRUE(main_shown());
    expect_editor_gone();

    // A second answer after the first changes nothing and is still answered.
    EXPECT_TRUE(editor_done(*app, platform::Body::from_bytes(make_png(5, 5))).ok());
    // The clipboard still holds the 30-pixel picture, so the 5 by 5 answer was accepted but
    // ignored.
    EXPECT_EQ(shell.clipboard_image()->width, 30u);
}

TEST_F(Annotate, JsonBodyIsRefusedAndTheEditorKeepsWaiting) {
    open_editor();
    // A JSON body is refused at once, yet busy stays set and the picture is still served, so the
    // same edit can still be answered; the cancel below then ends it with no notice.
    auto refused = editor_done(*app, platform::Body::from_json("{}"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The picture did not arrive.");
    EXPECT_TRUE(app->state->busy.load());
    EXPECT_TRUE(editor_picture(*app).ok());

    editor_cancelled(*app);
    finish();
    EXPECT_EQ(notice(), std::nullopt);
    expect_editor_gone();
}

// The three ways a case can end the editor: the page cancels, the window is closed, or the page
// returns bytes.
enum class Answer { Cancel, CloseWindow, Bytes };

struct AnswerCase {
    const char* name;
    Answer answer;
    // Answer::Bytes: a PNG header of this width and total length (0: no bytes at all).
    std::uint32_t width;
    std::size_t length;
    CaptureSource source;
    std::optional<Notice> notice;
    bool main_shown;
};

// Lets googletest print a case by its name in failure messages instead of dumping the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const Notice kUnreadable{"problem", "The annotated picture could not be read."};
// What share_screenshot leaves for a picture that passes the header check but
// cannot be decoded: the message without the clipboard sentence.
const Notice kSharedUndecodable{"info", "Sign in to get a link you can share."};

// Each byte case sits on a boundary: MAX_EDITED_PNG_BYTES passes and one more fails, a 24-byte
// header passes and 23 fails, and a zero width or no bytes at all fail. Passing headers still
// cannot be decoded, so they end with kSharedUndecodable; failures end with kUnreadable. A cancel
// started from the Shortcut source leaves the main window hidden, while one started from the
// Window source shows it.
const AnswerCase kAnswerCases[] = {
    {"CancelFromWindowShowsMain", Answer::Cancel, 0, 0, CaptureSource::Window, std::nullopt, true},
    {"CancelFromShortcut", Answer::Cancel, 0, 0, CaptureSource::Shortcut, std::nullopt, false},
    {"ClosingTheWindowIsCancel", Answer::CloseWindow, 0, 0, CaptureSource::Window, std::nullopt, true},
    {"ExactlyTwentyMiBIsAccepted", Answer::Bytes, 10, MAX_EDITED_PNG_BYTES, CaptureSource::Shortcut,
     kSharedUndecodable, true},
    {"OneByteMoreIsRefused", Answer::Bytes, 10, MAX_EDITED_PNG_BYTES + 1, CaptureSource::Shortcut, kUnreadable, true},
    {"SmallestHeaderIsAccepted", Answer::Bytes, 10, 24, CaptureSource::Shortcut, kSharedUndecodable, true},
    {"TooShortIsRefused", Answer::Bytes, 10, 23, CaptureSource::Shortcut, kUnreadable, true},
    {"ZeroWidthIsRefused", Answer::Bytes, 0, 64, CaptureSource::Shortcut, kUnreadable, true},
    {"EmptyIsRefused", Answer::Bytes, 10, 0, CaptureSource::Shortcut, kUnreadable, true},
};

class AnswerEnds : public Annotate, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerEnds, NoticeAndMainWindow) {
    const AnswerCase& c = GetParam();
    open_editor(c.source);
    switch (c.answer) {
        case Answer::Cancel:
            editor_cancelled(*app);
            break;
        case Answer::CloseWindow:
            EXPECT_FALSE(shell.send_window_event(EDITOR_WINDOW, platform::WindowEvent::CloseRequested));
            break;
        case Answer::Bytes:
            // A zero length sends an empty body instead of a header; otherwise the header has the
            // case's width, a height of 10 and the case's total length.
            ASSERT_TRUE(editor_done(*app, platform::Body::from_bytes(c.length ? make_png_header(c.width, 10, c.length)
                                                                               : Bytes{}))
                            .ok());
            break;
    }
    finish();

    EXPECT_EQ(notice(), c.notice);
    EXPECT_EQ(main_shown(), c.main_shown);
    expect_editor_gone();
}

// The case name becomes the test-name suffix, so each row is reported separately.
INSTANTIATE_TEST_SUITE_P(Table, AnswerEnds, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Annotate, EditorThatCannotBeBuiltIsAProblem) {
    // With window building failing, the run must still end cleanly and report the shell's error
    // text after the fixed prefix.
    shell.make_fail("build_window", "no display");
    start(CaptureMode::Annotate);
    finish();

    EXPECT_EQ(notice(), (Notice{"problem", "Could not open the editor: no display"}));
    EXPECT_TRUE(main_shown());
    expect_editor_gone();
}

TEST_F(Annotate, LeftoverEditorIsReplaced) {
    // The leftover is built from the editor's own options under another title, so the replacement
    // can be told apart by its title alone.
    platform::WindowOptions old = editor_window_options();
    old.title = "left over";
    ASSERT_TRUE(shell.build_window(old).ok());
    // Clearing the requests keeps only the destroy and build requests made by the run for the
    // ordering check below.
    shell.clear_requests();

    open_editor();
    // The leftover window counts as the editor until the run has replaced it.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto options = shell.window_options(EDITOR_WINDOW);
            return options && options->title != "left over";
        },
        "the leftover editor to be replaced"));
    EXPECT_EQ(shell.window_options(EDITOR_WINDOW)->title, "Annotate \u2013 Davodo Ruvo");
    const auto all = shell.requests();
    const auto destroyed = std::find(all.begin(), all.end(), "destroy_window editor");
    const auto built = std::find(all.begin(), all.end(), "build_window editor");
    // The leftover must be destroyed before the new editor is built under the same label.
    EXPECT_LT(destroyed, built);

    editor_cancelled(*app);
    finish();
    expect_editor_gone();
}

}  // namespace
}  // namespace ruvo::test
