/*
 * Drives invoke_handler, the command dispatcher, with a FakePlatform and an App holding one
 * history entry, id 7. The call helper passes a callback that records the answer and waits for any
 * spawned async work. It then checks that a handled command answers exactly once and that an
 * unhandled name never answers. Tests cover exact name matching, the wording of argument
 * rejections and raw byte bodies. They also cover the handoff of selection and editor results
 * through pending channels, the URL openers, the watermark commands on the async runtime, and a
 * thrown exception becoming a single rejection.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/app.h"
#include "app/dispatcher.h"
#include "platform/fake/fake_platform.h"

namespace ruvo {
namespace {

using platform::Answer;
using platform::Body;

class DispatcherTest : public ::testing::Test {
protected:
    // app takes fake's platform here, so fake must stay declared before app: members are
    // initialized in declaration order.
    DispatcherTest() : app(fake.platform(), Settings{}) {
        Store store;
        store.history.push_back(Entry{7, "r7", "https://share.example/7", "https://share.example/7.png", 10, 20, 1, false});
        store.next_id = 7;
        app.state = std::make_unique<AppState>(store);
        // The dashboard URL is read when the command runs, which lets a later test change it
        // between calls.
        app.settings.dashboard_url = "https://dashboard.example";
    }

    // Calls the dispatcher; gives the answer, or none when the name was not handled.
    std::optional<Answer> call(const std::string& command, Body body = Body::from_json("{}")) {
        std::optional<Answer> got;
        int answers = 0;
        // invoke_handler returns whether the name was recognized; an async command may answer only
        // later.
        bool handled = invoke_handler(app, platform::Call{command, std::move(body), "main", [&](Answer a) {
                                          got = std::move(a);
                                          ++answers;
                                      }});
        // Async commands answer from a spawned task; waiting here lets the count checks below see
        // that answer.
        fake.shell.wait_spawned();
        EXPECT_LE(answers, 1) << command << " answered more than once";
        if (!handled) {
            EXPECT_EQ(answers, 0) << "an unknown command must not answer";
            return std::nullopt;
        }
        EXPECT_EQ(answers, 1) << command << " did not answer";
        return got;
    }

    // Turns a call into its rejection text, or a marker when the name is unhandled, and counts any
    // other kind of answer as a failure.
    std::string rejection(const std::string& command, Body body) {
        auto a = call(command, std::move(body));
        if (!a) return "<not handled>";
        EXPECT_EQ(a->kind, Answer::Kind::Reject) << a->text;
        return a->text;
    }

    platform::FakePlatform fake;
    App app;
};

TEST_F(DispatcherTest, NamesMatchExactlyOrAreNotHandled) {
    // Names match byte for byte: a different case, a trailing space, a truncation and the empty
    // name are all unhandled.
    for (const char* name : {"Get_view", "get_view ", "get_vie", "", "GET_VIEW"}) {
        EXPECT_FALSE(call(name).has_value()) << name;
    }
    // Unknown body members do not stop get_view, whose JSON starts with the areaShortcut member.
    auto view = call("get_view", Body::from_json(R"({"unrelated": [1, 2]})"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->kind, Answer::Kind::Json);
    EXPECT_EQ(view->text.rfind("{\"areaShortcut\":", 0), 0u) << view->text;
}

TEST_F(DispatcherTest, ArgumentRejectionsCarryTheWrapperTexts) {
    struct Case {
        const char* command;
        const char* body;
        const char* expected;
    };
    // Each text is the wrapper "invalid args `key` for command `name`: " followed by the decoder's
    // message. Ids must be non-negative integers. A struct may come as an object or as a
    // five-element array. Duplicate object fields and wrong-case enum names are refused.
    const Case cases[] = {
        {"copy_link", "{}",
         "invalid args `id` for command `copy_link`: command copy_link missing required key id"},
        {"copy_link", R"({"id": "7"})",
         "invalid args `id` for command `copy_link`: invalid type: string \"7\", expected u64"},
        {"copy_link", R"({"id": -1})",
         "invalid args `id` for command `copy_link`: invalid value: integer `-1`, expected u64"},
        {"copy_link", R"({"id": 1.5})",
         "invalid args `id` for command `copy_link`: invalid type: floating point `1.5`, expected u64"},
        {"copy_link", R"({"id": null})",
         "invalid args `id` for command `copy_link`: invalid type: null, expected u64"},
        {"set_open_after", R"({"open": "yes"})",
         "invalid args `open` for command `set_open_after`: invalid type: string \"yes\", expected a boolean"},
        {"set_shortcut", R"({"action": "Area", "pressed": 5})",
         "invalid args `action` for command `set_shortcut`: unknown variant `Area`, expected one of `area`, "
         "`full`, `video`, `annotate`"},
        {"set_shortcut", R"({"action": "area"})",
         "invalid args `pressed` for command `set_shortcut`: command set_shortcut missing required key pressed"},
        {"set_shortcut", R"({"action": "area", "pressed": {"alt": true}})",
         "invalid args `pressed` for command `set_shortcut`: missing field `code`"},
        {"set_shortcut", R"({"action": "area", "pressed": {"code": "KeyS", "alt": true, "alt": false}})",
         "invalid args `pressed` for command `set_shortcut`: duplicate field `alt`"},
        {"set_shortcut", R"({"action": "area", "pressed": [true, false, true, false]})",
         "invalid args `pressed` for command `set_shortcut`: invalid length 4, expected struct Pressed with 5 elements"},
        {"set_shortcut", R"({"action": "area", "pressed": "KeyS"})",
         "invalid args `pressed` for command `set_shortcut`: invalid type: string \"KeyS\", expected struct Pressed"},
        {"selection_finished", R"({"area": "all"})",
         "invalid args `area` for command `selection_finished`: invalid type: string \"all\", expected struct Area"},
        {"reset_shortcut", "{}",
         "invalid args `action` for command `reset_shortcut`: command reset_shortcut missing required key action"},
    };
    // The body is printed on failure because several cases share a command.
    for (const auto& c : cases) EXPECT_EQ(rejection(c.command, Body::from_json(c.body)), c.expected) << c.body;
}

TEST_F(DispatcherTest, RawBodiesWhereValuesAreExpected) {
    // A bytes payload where a keyed value is needed is refused, naming the first key the command
    // reads.
    EXPECT_EQ(rejection("set_shortcut", Body::from_bytes({1, 2, 3})),
              "invalid args `action` for command `set_shortcut`: command set_shortcut expected a value for key "
              "action but the IPC call used a bytes payload");
    EXPECT_EQ(rejection("selection_finished", Body::from_bytes({})),
              "invalid args `area` for command `selection_finished`: command selection_finished expected a value "
              "for key area but the IPC call used a bytes payload");
    // editor_done takes a raw body, so a JSON body gets the command's own text rather than the
    // wrapper.
    EXPECT_EQ(rejection("editor_done", Body::from_json("{}")), "The picture did not arrive.");
}

TEST_F(DispatcherTest, ExtraMembersAreIgnoredAndTheBodyRuns) {
    // The nested extra member is ignored; copy_link puts entry 7's share link on the clipboard and
    // answers JSON null.
    auto a = call("copy_link", Body::from_json(R"({"id": 7, "extra": {"deep": true}})"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, Answer::Kind::Json);
    EXPECT_EQ(a->text, "null");
    EXPECT_EQ(fake.shell.clipboard_text(), "https://share.example/7");
    // An id not in the history gets a plain message, not the wrapper.
    EXPECT_EQ(rejection("copy_link", Body::from_json(R"({"id": 8})")), "That capture is no longer in the list.");
}

TEST_F(DispatcherTest, SelectionWithoutAnAreaDeliversNone) {
    // A missing area and an explicit null both hand an empty optional to the waiting receiver.
    for (const char* body : {"{}", R"({"area": null})"}) {
        // Plain references, not structured bindings: clang 14 cannot capture those in a lambda.
        auto channel = Channel<std::optional<Area>>::make();
        auto& sender = channel.first;
        auto& receiver = channel.second;
        // The sender moves into pending_selection, where selection_finished takes it; the receiver
        // stays with the test.
        app.state->pending_selection.with([&](auto& slot) { slot = PendingSelection{std::move(sender)}; });
        auto a = call("selection_finished", Body::from_json(body));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text, "null");
        auto got = receiver.recv();
        ASSERT_TRUE(got.has_value()) << "an answer must arrive";
        EXPECT_FALSE(got->has_value()) << body;
    }
}

TEST_F(DispatcherTest, OpenersAnswerNullEvenWhenNothingOpens) {
    // With open_url failing, both openers still answer null, and the request log shows that each
    // URL was attempted.
    fake.shell.make_fail("open_url", "no browser");
    for (const char* name : {"open_dashboard", "open_permission_settings"}) {
        auto a = call(name);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind, Answer::Kind::Json);
        EXPECT_EQ(a->text, "null");
    }
    auto requests = fake.shell.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "open_url https://dashboard.example"), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "open_url x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"),
              requests.end());
}

TEST_F(DispatcherTest, TheDashboardOpensOnlyAsAWebAddress) {
    // Only the web address is opened, with its scheme matched regardless of case; the file and
    // custom schemes answer null but never reach open_url.
    for (const char* url : {"file:///etc/passwd", "ruvo-helper://dashboard", "HTTPS://dashboard.example"}) {
        app.settings.dashboard_url = url;
        auto a = call("open_dashboard");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text, "null") << url;
    }
    EXPECT_EQ(fake.shell.opened_urls(), std::vector<std::string>{"HTTPS://dashboard.example"});
}

TEST_F(DispatcherTest, EditorAnswersReachTheWaitingCapture) {
    // With no pending edit, editor_picture is refused.
    EXPECT_EQ(rejection("editor_picture", Body::from_json("{}")), "There is no capture to annotate.");
    // Plain references, not structured bindings: clang 14 cannot capture those in a lambda.
    auto channel = Channel<std::optional<Png>>::make();
    auto& sender = channel.first;
    auto& receiver = channel.second;
    // The pending edit holds the sender for the result and the picture to serve.
    app.state->pending_edit.with([&](auto& slot) { slot = PendingEdit{std::move(sender), Png{9, 8, 7}}; });

    auto picture = call("editor_picture");
    ASSERT_TRUE(picture);
    // The picture comes back as raw bytes, not as JSON.
    EXPECT_EQ(picture->kind, Answer::Kind::Bytes);
    EXPECT_EQ(picture->bytes, (Png{9, 8, 7}));

    auto done = call("editor_done", Body::from_bytes({}));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text, "null");
    auto answer = receiver.recv();
    ASSERT_TRUE(answer && answer->has_value());
    EXPECT_TRUE((*answer)->empty()) << "an empty raw body is passed on as it is";

    // A second answer finds the slot empty and still answers null.
    EXPECT_EQ(call("editor_cancelled")->text, "null");
    // editor_done consumed the pending edit, so the picture is gone as well.
    EXPECT_EQ(rejection("editor_picture", Body::from_json("{}")), "There is no capture to annotate.");
}

TEST_F(DispatcherTest, WatermarkCommandsAnswerFromTheAsyncRuntime) {
    // With data_dir failing, get_watermark is refused with that error's own text.
    fake.shell.make_fail("data_dir", "no home");
    EXPECT_EQ(rejection("get_watermark", Body::from_json("{}")), "no home");
    EXPECT_EQ(rejection("set_watermark", Body::from_json(R"({"logo": null})")),
              "invalid args `text` for command `set_watermark`: command set_watermark missing required key text");
    // A stamp of "***" cannot be read, and the refusal uses a fixed text rather than the wrapper.
    EXPECT_EQ(rejection("set_watermark", Body::from_json(R"({"text": "x", "stamp": "***"})")),
              "The watermark did not arrive properly.");
}

// A shell whose data directory breaks down with an exception, as a library
// deep inside a command might.
class ThrowingShell : public platform::FakeShell {
public:
    Result<std::filesystem::path> data_dir() override { throw std::runtime_error("the disk went away"); }
};

// An exception on the async runtime would end the program; instead the page
// gets it as the command's rejection, exactly once.
TEST(DispatcherAsync, ACommandThatThrowsIsRejectedWithItsText) {
    // The throwing shell replaces fake.shell, so its wait_spawned is the one that waits for the
    // async task.
    ThrowingShell shell;
    platform::FakePlatform fake;
    App app(platform::Platform{shell, fake.keychain, fake.screen, fake.front_app}, Settings{});
    app.state = std::make_unique<AppState>(Store{});
    // Both commands reach data_dir; each gets a fresh answer list.
    for (const char* command : {"get_watermark", "watermark_stamp"}) {
        std::vector<Answer> answers;
        std::mutex mu;
        ASSERT_TRUE(invoke_handler(app, platform::Call{command, Body::from_json("{}"), "main", [&](Answer a) {
                                       // The mutex guards answers because the callback can run on
                                       // the async runtime's thread.
                                       std::lock_guard lock(mu);
                                       answers.push_back(std::move(a));
                                   }}));
        shell.wait_spawned();
        // Exactly one answer shows that the exception neither escaped nor produced a second reply.
        ASSERT_EQ(answers.size(), 1u) << command;
        EXPECT_EQ(answers[0].kind, Answer::Kind::Reject) << command;
        EXPECT_EQ(answers[0].text, "the disk went away") << command;
    }
}

}  // namespace
}  // namespace ruvo
