// Global shortcuts through the desktop portal, against the stand-in portal on
// a private session bus: what is bound and with which trigger, key events
// reaching the handlers, every way the desktop can say no showing as a
// shortcut it does not give, and a portal that does not answer: the binding
// is pending at once, and not given once its time is up.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/wayland/portal_shortcuts.h"
#include "stand_in_portal_test.h"

namespace ruvo::platform::gtk {
namespace {

using Bound = std::vector<std::tuple<std::string, std::string, std::string>>;

// Runs the default main context until the condition holds or a deadline
// passes that a busy machine does not reach.
bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

class PortalShortcutsTest : public StandInPortalTest {
protected:
    void TearDown() override {
        shortcuts_.reset();
        StandInPortalTest::TearDown();
    }

    PortalShortcuts& shortcuts() {
        if (!shortcuts_) {
            shortcuts_ = std::make_unique<PortalShortcuts>(connection_);
            shortcuts_->set_answer_times(std::chrono::seconds(20), std::chrono::seconds(20));
        }
        return *shortcuts_;
    }

    // Binds and, when the desktop answers later, runs the loop until it has.
    ShortcutRegistration bind_now(const std::string& shortcut, ShortcutHandler handler = [](KeyState) {}) {
        std::optional<ShortcutRegistration> settled;
        auto registration = shortcuts().bind(shortcut, std::move(handler),
                                             [&settled](const ShortcutRegistration& outcome) { settled = outcome; });
        if (registration.status != ShortcutStatus::Pending) return registration;
        EXPECT_TRUE(pump_until([&] { return settled.has_value(); })) << "no answer for " << shortcut;
        return settled.value_or(ShortcutRegistration{ShortcutStatus::Pending, "never settled"});
    }

    // The stand-in's sessions: how many were ever opened, how many are open.
    std::pair<unsigned, unsigned> sessions() {
        GVariant* answer = control("Sessions", nullptr);
        if (answer == nullptr) return {0, 0};
        guint32 opened = 0, open = 0;
        g_variant_get(answer, "(uu)", &opened, &open);
        g_variant_unref(answer);
        return {opened, open};
    }

    // Calls the stand-in's control interface from another connection's view:
    // the test's own, through which the program's side also talks.
    GVariant* control(const char* method, GVariant* parameters) {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_sync(connection_, "org.freedesktop.portal.Desktop",
                                                       "/app/ruvo/test", "app.ruvo.test.PortalControl", method,
                                                       parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                       &error);
        EXPECT_NE(answer, nullptr) << method << ": " << (error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
        return answer;
    }

    void key(const char* method, const char* id) {
        if (GVariant* answer = control(method, g_variant_new("(s)", id))) g_variant_unref(answer);
    }

    // What the stand-in holds bound now: id, description, trigger.
    Bound bound() {
        Bound out;
        GVariant* answer = control("Bound", nullptr);
        if (answer == nullptr) return out;
        GVariantIter* iter = nullptr;
        g_variant_get(answer, "(a(sss))", &iter);
        const char *id = nullptr, *description = nullptr, *trigger = nullptr;
        while (g_variant_iter_next(iter, "(&s&s&s)", &id, &description, &trigger)) out.emplace_back(id, description, trigger);
        g_variant_iter_free(iter);
        g_variant_unref(answer);
        return out;
    }

    std::unique_ptr<PortalShortcuts> shortcuts_;
};

TEST_F(PortalShortcutsTest, ABoundShortcutGetsItsPressesAndReleasesUntilItIsLetGo) {
    start_portal();
    std::vector<std::string> events;
    auto recorder = [&](const char* name) {
        return [&events, name](KeyState state) {
            events.push_back(std::string(name) + (state == KeyState::Pressed ? " down" : " up"));
        };
    };
    ASSERT_TRUE(bind_now("Alt+Shift+KeyS", recorder("area")).ok());
    ASSERT_TRUE(bind_now("Control+Super+F5", recorder("full")).ok());
    EXPECT_EQ(bound(), (Bound{{"Alt+Shift+KeyS", "Davodo Ruvo capture (Alt+Shift+KeyS)", "ALT+SHIFT+s"},
                              {"Control+Super+F5", "Davodo Ruvo capture (Control+Super+F5)", "CTRL+LOGO+F5"}}));

    key("Deactivate", "Alt+Shift+KeyS");  // a release without its press is not reported
    key("Activate", "Alt+Shift+KeyS");
    key("Deactivate", "Alt+Shift+KeyS");
    key("Activate", "Control+Super+F5");
    ASSERT_TRUE(pump_until([&] { return events.size() >= 3; })) << events.size();
    EXPECT_EQ(events, (std::vector<std::string>{"area down", "area up", "full down"}));

    // Letting a shortcut go closes its session: the desktop drops it, and a
    // late event for it reaches nobody.
    ASSERT_TRUE(shortcuts().remove("Alt+Shift+KeyS").ok());
    EXPECT_EQ(shortcuts().remove("Alt+Shift+KeyS").error(), "the shortcut Alt+Shift+KeyS is not registered");
    ASSERT_TRUE(pump_until([&] { return bound().size() == 1; }));
    ASSERT_TRUE(shortcuts().remove_all().ok());
    ASSERT_TRUE(pump_until([&] { return bound().empty(); }));
    key("Deactivate", "Control+Super+F5");
    ASSERT_TRUE(bind_now("Alt+Shift+KeyS", recorder("again")).ok());
    key("Activate", "Alt+Shift+KeyS");
    ASSERT_TRUE(pump_until([&] { return events.size() >= 4; }));
    EXPECT_EQ(events.back(), "again down");
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(PortalShortcutsTest, WhatTheDesktopRefusesRebindsOrCancelsIsNotHeld) {
    start_portal({"--refuse", "Alt+Shift+KeyV", "--rebind", "Alt+Shift+KeyA=Ctrl+Alt+A", "--rebind",
                  "Alt+Shift+KeyF=<Shift><Alt>f", "--cancel", "F9"});
    using enum ShortcutStatus;
    const std::tuple<const char*, ShortcutStatus, const char*> cases[] = {
        {"Alt+Shift+KeyS", Registered, ""},
        {"Alt+Shift+KeyF", Registered, ""},  // the same trigger in the desktop's own words
        {"Alt+Shift+KeyV", NotOffered, "the desktop refused the shortcut Alt+Shift+KeyV"},
        {"Alt+Shift+KeyA", NotOffered, "the desktop bound the shortcut Alt+Shift+KeyA to Ctrl+Alt+A instead"},
        {"F9", NotOffered, "the desktop did not bind the shortcut F9: the user cancelled it"},
        // Refused by the program itself, before the desktop is asked.
        {"Shift+Alt+KeyS", Taken, "the shortcut Shift+Alt+KeyS is already registered as Alt+Shift+KeyS"},
        {"Alt+Shift+Nope", Taken, "cannot read the shortcut \"Alt+Shift+Nope\": unknown key \"Nope\""},
    };
    for (const auto& [shortcut, status, error] : cases) {
        auto added = bind_now(shortcut);
        EXPECT_EQ(added.status, status) << shortcut;
        EXPECT_EQ(added.reason, std::string(error)) << shortcut;
    }
    // Only the two it holds stay bound; the others' sessions are closed.
    ASSERT_TRUE(pump_until([&] { return bound().size() == 2; })) << bound().size();
    EXPECT_EQ(std::get<0>(bound()[0]) + " " + std::get<0>(bound()[1]), "Alt+Shift+KeyS Alt+Shift+KeyF");
}

TEST_F(PortalShortcutsTest, WithoutTheInterfaceOrThePortalNothingIsHeld) {
    const char* why = "the desktop offers no global shortcuts through its portal: ";
    start_portal({"--without-interface"});
    for (const char* shortcut : {"Alt+Shift+KeyS", "Alt+Shift+KeyF"}) {
        auto added = bind_now(shortcut);
        ASSERT_EQ(added.status, ShortcutStatus::NotOffered) << shortcut;
        EXPECT_EQ(added.reason.rfind(why, 0), 0u) << added.reason;
    }
    // Known from then on: the next binding is refused at once.
    EXPECT_EQ(shortcuts().bind("Alt+Shift+KeyV", [](KeyState) {}, {}).status, ShortcutStatus::NotOffered);
    kill(portal_, SIGTERM);
    int status = 0;
    waitpid(portal_, &status, 0);
    g_spawn_close_pid(portal_);
    portal_ = 0;
    shortcuts_.reset();  // a new run asks again: now there is no portal at all
    auto added = bind_now("Alt+Shift+KeyS");
    ASSERT_EQ(added.status, ShortcutStatus::NotOffered);
    EXPECT_EQ(added.reason.rfind(why, 0), 0u) << added.reason;

    PortalShortcuts no_bus(nullptr, "Cannot autolaunch D-Bus without X11 $DISPLAY");
    auto refused = no_bus.bind("Alt+Shift+KeyS", [](KeyState) {}, {});
    EXPECT_EQ(refused.status, ShortcutStatus::NotOffered);
    EXPECT_EQ(refused.reason,
              "global shortcuts need the desktop portal on the session bus: Cannot autolaunch D-Bus without X11 "
              "$DISPLAY");
}

// A portal that holds every call, or one that takes requests but never
// answers them: each binding is pending at once, while the call is out, and
// not given once its time is up. The short times stand for the real ones.
class UnansweredPortalTest : public PortalShortcutsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnansweredPortalTest, BindingsArePendingThenNotGiven) {
    const std::string mode = GetParam();
    start_portal({mode});
    shortcuts().set_answer_times(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    std::vector<ShortcutRegistration> settled;
    for (const char* shortcut : {"Alt+Shift+KeyS", "Alt+Shift+KeyF"}) {
        auto registration = shortcuts().bind(shortcut, [](KeyState) {}, [&](const ShortcutRegistration& outcome) {
            settled.push_back(outcome);
        });
        EXPECT_EQ(registration.status, ShortcutStatus::Pending) << shortcut;
    }
    if (mode == "--silent") {
        // The portal holds the one question both bindings wait on.
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, said_), nullptr);
        EXPECT_STREQ(line, "held Get\n");
    }
    EXPECT_TRUE(settled.empty());
    ASSERT_TRUE(pump_until([&] { return settled.size() == 2; })) << settled.size();
    for (const auto& outcome : settled) {
        EXPECT_EQ(outcome.status, ShortcutStatus::NotOffered);
        EXPECT_NE(outcome.reason.find("did not answer in time"), std::string::npos) << outcome.reason;
    }
    // Not kept: a portal that was only slow is asked again.
    EXPECT_EQ(shortcuts().bind("Alt+Shift+KeyV", [](KeyState) {}, {}).status, ShortcutStatus::Pending);
    // Going away with a call out: the late replies find nothing to touch.
    shortcuts_.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

INSTANTIATE_TEST_SUITE_P(Portals, UnansweredPortalTest, ::testing::Values("--silent", "--no-answer"));

// A shortcut let go while the desktop is answering: the session the answer
// opens is closed again, and nobody is told of it.
TEST_F(PortalShortcutsTest, AShortcutLetGoBeforeTheAnswerLeavesNoSession) {
    start_portal();
    ASSERT_TRUE(bind_now("Alt+Shift+KeyF").ok());  // the portal is known: the next binding opens a session at once
    bool told = false;
    auto registration =
        shortcuts().bind("Alt+Shift+KeyS", [](KeyState) {}, [&](const ShortcutRegistration&) { told = true; });
    ASSERT_EQ(registration.status, ShortcutStatus::Pending);
    ASSERT_TRUE(shortcuts().remove("Alt+Shift+KeyS").ok());
    EXPECT_EQ(shortcuts().remove("Alt+Shift+KeyS").error(), "the shortcut Alt+Shift+KeyS is not registered");
    // The same keys again while the first answer is still on its way.
    ASSERT_TRUE(bind_now("Alt+Shift+KeyS").ok());
    ASSERT_TRUE(shortcuts().remove_all().ok());
    ASSERT_TRUE(pump_until([&] {
        auto [opened, open] = sessions();
        return opened >= 3 && open == 0;
    })) << sessions().first << " opened, " << sessions().second << " open";
    EXPECT_FALSE(told);
    EXPECT_TRUE(bound().empty());
}

TEST_F(PortalShortcutsTest, OtherKeyPressesCannotBeWatched) {
    start_portal();
    EXPECT_EQ(shortcuts().watch([](const std::string&) {}).error(),
              "the desktop reports no key presses other than the program's own shortcuts");
    EXPECT_TRUE(shortcuts().watch({}).ok());
}

}  // namespace
}  // namespace ruvo::platform::gtk
