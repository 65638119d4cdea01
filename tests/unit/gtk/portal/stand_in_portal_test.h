#pragma once
// A private session bus with the stand-in portal on it (PORTAL_STAND_IN),
// for the tests of the program's and the screenshot tool's portal calls.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

class StandInPortalTest : public ::testing::Test {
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
        // A failed assert here returns from SetUp, but TearDown still runs, hence its null checks.
        ASSERT_NE(connection_, nullptr) << (error != nullptr ? error->message : "");
    }

    void TearDown() override {
        if (said_ != nullptr) std::fclose(said_);
        if (portal_ != 0) {
            // The child was spawned with G_SPAWN_DO_NOT_REAP_CHILD, so waitpid here collects it.
            kill(portal_, SIGTERM);
            int status = 0;
            waitpid(portal_, &status, 0);
            g_spawn_close_pid(portal_);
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
        // options is taken by value, so these data() pointers stay valid through the spawn.
        for (auto& option : options) argv.push_back(option.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        int out = -1;
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                             nullptr, &portal_, nullptr, &out, nullptr, &error))
            << error->message;
        // The stream stays open after "ready", so a test can read later lines such as "held
        // METHOD".
        said_ = fdopen(out, "r");
        char line[64] = {};
        // fgets returns null when the child closes standard output without printing, for example
        // when it exits 2 on an unreadable option.
        ASSERT_NE(std::fgets(line, sizeof line, said_), nullptr) << "the stand-in portal ended before it was ready";
        ASSERT_STREQ(line, "ready\n");
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GPid portal_ = 0;
    FILE* said_ = nullptr;  // the stand-in's standard output
};
