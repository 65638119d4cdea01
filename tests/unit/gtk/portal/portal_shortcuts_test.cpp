// Global shortcuts through the desktop portal, against the stand-in portal on
// a private session bus: what is bound and with which trigger, key events
// reaching the handlers, and every way the desktop can say no showing as a
// shortcut that is not held.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/wayland/portal_shortcuts.h"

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

class PortalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(connection_, nullptr) << (error != nullptr ? error->message : "");
    }

    void TearDown() override {
        shortcuts_.reset();
        if (portal_ != 0) {
            kill(portal_, SIGTERM);
            g_spawn_close_pid(portal_);
            int status = 0;
            waitpid(portal_, &status, 0);
        }
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Starts the stand-in portal with these options and waits until it owns its name.
    void start_portal(std::vector<std::string> options = {}) {
        std::vector<char*> argv{const_cast<char*>(PORTAL_STAND_IN)};
        for (auto& option : options) argv.push_back(option.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        int out = -1;
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                             nullptr, &portal_, nullptr, &out, nullptr, &error))
            << error->message;
        FILE* said = fdopen(out, "r");
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, said), nullptr) << "the stand-in portal ended before it was ready";
        std::fclose(said);
        ASSERT_STREQ(line, "ready\n");
    }

    PortalShortcuts& shortcuts() {
        if (!shortcuts_) {
            shortcuts_ = std::make_unique<PortalShortcuts>(connection_);
            shortcuts_->set_answer_time(std::chrono::seconds(5));
        }
        return *shortcuts_;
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

    GTestDBus* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GPid portal_ = 0;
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
    ASSERT_TRUE(shortcuts().add("Alt+Shift+KeyS", recorder("area")).ok());
    ASSERT_TRUE(shortcuts().add("Control+Super+F5", recorder("full")).ok());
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
    ASSERT_TRUE(shortcuts().add("Alt+Shift+KeyS", recorder("again")).ok());
    key("Activate", "Alt+Shift+KeyS");
    ASSERT_TRUE(pump_until([&] { return events.size() >= 4; }));
    EXPECT_EQ(events.back(), "again down");
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(PortalShortcutsTest, WhatTheDesktopRefusesRebindsOrCancelsIsNotHeld) {
    start_portal({"--refuse", "Alt+Shift+KeyV", "--rebind", "Alt+Shift+KeyA=Ctrl+Alt+A", "--rebind",
                  "Alt+Shift+KeyF=<Shift><Alt>f", "--cancel", "F9"});
    const std::pair<const char*, const char*> cases[] = {
        {"Alt+Shift+KeyS", ""},
        {"Alt+Shift+KeyF", ""},  // the same trigger in the desktop's own words
        {"Alt+Shift+KeyV", "the desktop refused the shortcut Alt+Shift+KeyV"},
        {"Alt+Shift+KeyA", "the desktop bound the shortcut Alt+Shift+KeyA to Ctrl+Alt+A instead"},
        {"F9", "the desktop did not bind the shortcut F9: the user cancelled it"},
        {"Shift+Alt+KeyS", "the shortcut Shift+Alt+KeyS is already registered as Alt+Shift+KeyS"},
        {"Alt+Shift+Nope", "cannot read the shortcut \"Alt+Shift+Nope\": unknown key \"Nope\""},
    };
    for (const auto& [shortcut, error] : cases) {
        auto added = shortcuts().add(shortcut, [](KeyState) {});
        EXPECT_EQ(added.ok() ? "" : added.error(), std::string(error)) << shortcut;
    }
    // Only the two it holds stay bound; the others' sessions are closed.
    ASSERT_TRUE(pump_until([&] { return bound().size() == 2; })) << bound().size();
    EXPECT_EQ(std::get<0>(bound()[0]) + " " + std::get<0>(bound()[1]), "Alt+Shift+KeyS Alt+Shift+KeyF");
}

TEST_F(PortalShortcutsTest, WithoutTheInterfaceOrThePortalNothingIsHeld) {
    const char* why = "the desktop offers no global shortcuts through its portal: ";
    start_portal({"--without-interface"});
    for (const char* shortcut : {"Alt+Shift+KeyS", "Alt+Shift+KeyF"}) {
        auto added = shortcuts().add(shortcut, [](KeyState) {});
        ASSERT_FALSE(added.ok()) << shortcut;
        EXPECT_EQ(added.error().rfind(why, 0), 0u) << added.error();
    }
    kill(portal_, SIGTERM);
    int status = 0;
    waitpid(portal_, &status, 0);
    g_spawn_close_pid(portal_);
    portal_ = 0;
    shortcuts_.reset();  // a new run asks again: now there is no portal at all
    auto added = shortcuts().add("Alt+Shift+KeyS", [](KeyState) {});
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().rfind(why, 0), 0u) << added.error();

    PortalShortcuts no_bus(nullptr, "Cannot autolaunch D-Bus without X11 $DISPLAY");
    EXPECT_EQ(no_bus.add("Alt+Shift+KeyS", [](KeyState) {}).error(),
              "global shortcuts need the desktop portal on the session bus: Cannot autolaunch D-Bus without X11 "
              "$DISPLAY");
}

TEST_F(PortalShortcutsTest, OtherKeyPressesCannotBeWatched) {
    start_portal();
    EXPECT_EQ(shortcuts().watch([](const std::string&) {}).error(),
              "the desktop reports no key presses other than the program's own shortcuts");
    EXPECT_TRUE(shortcuts().watch({}).ok());
}

}  // namespace
}  // namespace ruvo::platform::gtk
