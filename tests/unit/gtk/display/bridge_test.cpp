// The page bridge on the real backend: commands with JSON and raw bytes both
// ways, rejections, answers from other threads, events, and the pages' origin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell_fixture.h"

namespace ruvo::platform::gtk {
namespace {

using nlohmann::json;
using testing::page_window;
using testing::pump_until;
using testing::run_shell;

// Records what the pages report and which window each command came from.
struct Recorder {
    std::map<std::string, json> reports;  // by window
    std::vector<json> report_list;
    std::multimap<std::string, std::string> calls;  // command -> window

    bool record(const Call& call) {
        calls.emplace(call.command, call.window);
        if (call.command != "report") return false;
        json value = json::parse(call.body.json);
        reports[call.window] = value;
        report_list.push_back(value);
        call.respond(Answer::null());
        return true;
    }
};

// A hidden main window on the events page, whose "ready" sets `ready`.
ShellHooks hidden_events_page(Recorder& recorder, bool& ready) {
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/events.html", /*visible=*/false);
    hooks.on_command = [&recorder, &ready](Call call) {
        if (recorder.record(call)) return true;
        if (call.command != "ready") return false;
        ready = call.window == "main";
        call.respond(Answer::null());
        return true;
    };
    return hooks;
}

TEST(Bridge, CarriesJsonAndBytesBothWaysAndRejections) {
    DesktopShell shell(testing::test_pages());
    Recorder recorder;
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/bridge.html");
    hooks.on_command = [&](Call call) {
        if (recorder.record(call)) return true;
        if (call.command == "echo") {
            call.respond(call.body.raw ? Answer::raw(call.body.bytes) : Answer::json(call.body.json));
        } else if (call.command == "reject_me") {
            call.respond(Answer::reject("nope: \"quoted\" text"));
        } else if (call.command == "drop") {
            // Known, but the responder goes away without an answer.
        } else if (call.command == "later" || call.command == "later_bytes") {
            shell.spawn([respond = call.respond, bytes = call.command == "later_bytes"] {
                respond(bytes ? Answer::raw({7, 8, 9}) : Answer::json(R"({"from":"worker"})"));
                respond(Answer::reject("a second answer is dropped"));
            });
        } else {
            return false;
        }
        return true;
    };
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(shell.build_window(page_window("editor", "test/bridge.html")).ok());
        ASSERT_TRUE(pump_until([&] { return recorder.reports.size() == 2; }));
    });

    const json& main = recorder.reports["main"];
    EXPECT_EQ(main["json"], json::parse(R"({"text":"hé \"quoted\" \\ ✓","n":[1,2,3],"nested":{"ok":true}})"));
    EXPECT_EQ(main["array"], json::parse(R"([1,"two",null])"));
    EXPECT_EQ(main["noArgs"], json::object());
    EXPECT_EQ(main["bytes"], json::parse(R"({"isArrayBuffer":true,"length":3145745,"same":true})"));
    EXPECT_EQ(main["view"], json::parse("[1,2,3]"));
    EXPECT_EQ(main["blob"], json::parse("[4,5]"));
    EXPECT_EQ(main["emptyBytes"], 0);
    EXPECT_EQ(main["reject"], json({{"rejected", "nope: \"quoted\" text"}}));
    EXPECT_EQ(main["unknown"], json({{"rejected", "Command no_such_command not found"}}));
    EXPECT_EQ(main["dropped"], json({{"rejected", "the command drop ended without an answer"}}));
    EXPECT_EQ(main["later"], json({{"from", "worker"}}));
    EXPECT_EQ(main["laterBytes"], json::parse("[7,8,9]"));
    EXPECT_EQ(main["listen"], "function");
    EXPECT_EQ(main["ownPage"], json::parse(R"({"status":200,"type":"text/html","html":true})"));
    EXPECT_EQ(main["missingPage"], "failed");
    EXPECT_EQ(main["frozen"], true);

    // The same script in another window: calls work and carry that window's
    // label, but subscribing to events is refused.
    const json& editor = recorder.reports["editor"];
    EXPECT_EQ(editor["json"], main["json"]);
    EXPECT_EQ(editor["bytes"], main["bytes"]);
    EXPECT_EQ(editor["listen"], json({{"rejected", "event.listen not allowed on window `editor`"}}));
    std::multiset<std::string> echo_windows;
    for (auto [it, end] = recorder.calls.equal_range("echo"); it != end; ++it) echo_windows.insert(it->second);
    EXPECT_EQ(echo_windows.count("main"), 7u);
    EXPECT_EQ(echo_windows.count("editor"), 7u);
}

TEST(Bridge, EmitReachesHiddenPagesInOrderAndOnlyMainMaySubscribe) {
    DesktopShell shell(testing::test_pages());
    Recorder recorder;
    bool ready = false;
    ShellHooks hooks = hidden_events_page(recorder, ready);
    const std::string tricky = R"({"text":"quote \" backslash \\ </script> ${x} `tick` \u2028 ✓","n":5})";
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(shell.build_window(page_window("editor", "test/events.html")).ok());
        ASSERT_TRUE(pump_until([&] { return ready && recorder.reports.count("editor") == 1; }));
        EXPECT_EQ(recorder.reports["editor"], json({{"listenError", "event.listen not allowed on window `editor`"}}));

        // From a worker thread, as the program's threads do.
        shell.spawn([&] {
            shell.emit("ping", tricky);
            shell.emit("stop", "null");
            shell.emit("ping", R"({"after":"unlisten"})");
            shell.emit("stop", "null");
        });
        ASSERT_TRUE(pump_until([&] { return recorder.report_list.size() == 4; }));
    });
    ASSERT_EQ(recorder.report_list.size(), 4u);
    EXPECT_EQ(recorder.report_list[1], json({{"payload", json::parse(tricky)}}));
    EXPECT_EQ(recorder.report_list[2], json({{"stopped", true}}));
    EXPECT_EQ(recorder.report_list[3], json({{"stopped", true}}));
}

// State that pages draw whole: a page is not given a payload it has already,
// and a hidden one gets only the latest, once its window shows. Plain events
// go through meanwhile and mark how far the page has got.
TEST(Bridge, StateSkipsWhatAPageHasAndWaitsForAHiddenWindowToShow) {
    DesktopShell shell(testing::test_pages());
    Recorder recorder;
    bool ready = false;
    ShellHooks hooks = hidden_events_page(recorder, ready);
    auto payloads = [&] {
        std::vector<json> seen;
        for (const json& report : recorder.report_list) seen.push_back(report["payload"]);
        return seen;
    };
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(pump_until([&] { return ready; }));
        shell.spawn([&] {
            shell.emit_state("ping", R"({"state":1})");
            shell.emit_state("ping", R"({"state":2})");
            shell.emit_state("ping", R"({"state":2})");
            shell.emit("ping", R"({"mark":"hidden"})");
        });
        ASSERT_TRUE(pump_until([&] { return recorder.report_list.size() == 1; }));
        EXPECT_EQ(payloads(), std::vector<json>{json::parse(R"({"mark":"hidden"})")});

        ASSERT_TRUE(shell.show_window("main").ok());
        ASSERT_TRUE(pump_until([&] { return recorder.report_list.size() == 2; }));
        shell.emit_state("ping", R"({"state":2})");
        shell.emit_state("ping", R"({"state":3})");
        shell.emit_state("ping", R"({"state":3})");
        // Back to a state the page had before is a change again.
        shell.emit_state("ping", R"({"state":2})");
        // Hidden again: a state that ends where the page already is gives it nothing.
        ASSERT_TRUE(shell.hide_window("main").ok());
        shell.emit_state("ping", R"({"state":4})");
        shell.emit_state("ping", R"({"state":2})");
        ASSERT_TRUE(shell.show_window("main").ok());
        shell.emit("ping", R"({"mark":"end"})");
        ASSERT_TRUE(pump_until([&] { return recorder.report_list.size() == 5; }));
    });
    EXPECT_EQ(payloads(), (std::vector<json>{json::parse(R"({"mark":"hidden"})"), json::parse(R"({"state":2})"),
                                             json::parse(R"({"state":3})"), json::parse(R"({"state":2})"),
                                             json::parse(R"({"mark":"end"})")}));
}

TEST(Bridge, PagesCannotLeaveTheProgramsOwnOrigin) {
    DesktopShell shell(testing::test_pages());
    Recorder recorder;
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/nav-a.html");
    hooks.on_command = [&](Call call) { return recorder.record(call); };
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(pump_until([&] { return recorder.reports.count("main") == 1; }));
    });
    EXPECT_EQ(recorder.reports["main"], json({{"href", "ruvo://localhost/test/nav-b.html?opened=true"}}));
}

}  // namespace
}  // namespace ruvo::platform::gtk
