/*
 * Pairs a FakePlatform with an App built on it. The App gets an AppState whose state.json sits
 * under a randomly named temporary folder, which is removed on destruction. Helpers seed history
 * entries, write a session into the state or a refresh token into the fake keychain, and read back
 * ids, the session, the account problem, the notice, broadcast counts and the stored keychain
 * item. eventually polls a condition for work that finishes on other threads.
 */
#pragma once
// A program on the fake platform for the account code: its AppState with a
// state.json in a temporary folder, and a helper to look at what it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/app.h"
#include "platform/fake/fake_platform.h"

namespace ruvo::test {

class AccountApp {
public:
    // The initialiser calls fake.platform(). This is only valid because fake is declared before
    // app and so is constructed first, so keep that member order.
    explicit AccountApp(Settings settings = {}) : app(fake.platform(), std::move(settings)) {
        std::random_device rd;
        // Two random_device draws make collisions between test processes that run in parallel
        // unlikely.
        dir_ = std::filesystem::temp_directory_path() /
               ("ruvo-account-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        Store store;
        store.path = dir_ / "data" / "state.json";
        // Replaces app.state with a state over a store in this test's own folder.
        app.state = std::make_unique<AppState>(std::move(store));
    }
    ~AccountApp() {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    AccountApp(const AccountApp&) = delete;
    AccountApp& operator=(const AccountApp&) = delete;

    std::filesystem::path state_file() const { return dir_ / "data" / "state.json"; }
    std::string state_file_text() const {
        // If the file is missing, nothing is inserted and the result is an empty string.
        std::ifstream in(state_file(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void add_entries(std::initializer_list<std::pair<std::uint64_t, std::string>> id_and_remote) {
        app.state->store.with([&](Store& store) {
            for (const auto& [id, remote] : id_and_remote) {
                Entry entry;
                entry.id = id;
                entry.remote_id = remote;
                entry.url = "https://ruvo.example/c/" + remote;
                store.history.push_back(entry);
                // next_id never goes down. Seeding ids 5 and 2 leaves it at least 5.
                store.next_id = std::max(store.next_id, id);
            }
        });
    }
    std::vector<std::uint64_t> history_ids() {
        return app.state->store.with([](Store& store) {
            std::vector<std::uint64_t> ids;
            for (const auto& entry : store.history) ids.push_back(entry.id);
            return ids;
        });
    }
    std::optional<Session> session() { return app.state->session.copy(); }
    std::optional<std::string> problem() { return app.state->account_problem.copy(); }
    std::optional<Notice> notice() { return app.state->notice.copy(); }
    // Counts the "state-changed" events that the fake shell has received.
    std::size_t broadcasts() const { return fake.shell.count_events("state-changed"); }
    std::optional<std::string> stored_session() {
        auto items = fake.keychain.items();
        // Uses the same service and account pair that store_session writes.
        auto it = items.find({"app.ruvo.screenruvo", "session"});
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    void store_session(const std::string& refresh_token) {
        // ASSERT_TRUE in a void helper ends only this helper on failure. The calling test goes on.
        ASSERT_TRUE(fake.keychain.write("app.ruvo.screenruvo", "session", refresh_token).ok());
    }
    void set_session(std::string access_token, std::string email, std::chrono::steady_clock::time_point expires_at) {
        app.state->session.with([&](std::optional<Session>& s) {
            // Overwrites any session that is already there.
            s = Session{std::move(access_token), std::move(email), expires_at};
        });
    }

    // Polls until `done` holds; false after `limit` (a hang, not a slow run).
    template <class F>
    static bool eventually(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            // done() is checked before the deadline, so it runs at least once even with a zero
            // limit.
            if (std::chrono::steady_clock::now() > end) return false;
            // Polls every 5 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    platform::FakePlatform fake;
    App app;

private:
    std::filesystem::path dir_;
};

}  // namespace ruvo::test
