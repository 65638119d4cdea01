#pragma once
// An in-memory platform for tests. It records every request, runs main-thread
// work on demand, and fails any operation it is told to fail.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/platform.h"

namespace ruvo::platform {

class FakeShell : public Shell {
public:
    FakeShell();

    // ---- control from tests ----
    // Makes the named operation ("build_window", "set_clipboard_text", ...) fail with this text.
    void make_fail(const std::string& operation, std::string text);
    void make_succeed(const std::string& operation);
    // Runs queued main-thread tasks on the calling thread until none is left.
    void run_pending();
    // As after the main loop has ended: call() runs nothing and returns false.
    void end_main_loop();
    // Every request so far, one line each ("show_window main", "open_url https://...").
    std::vector<std::string> requests() const;
    void clear_requests();
    std::vector<std::pair<std::string, std::string>> events() const;
    std::size_t count_events(const std::string& name) const;
    // Simulates a key event on a registered shortcut; false when it is not registered.
    bool press(const std::string& shortcut, KeyState state = KeyState::Pressed);
    // Shortcuts that another client holds: registering them fails.
    void hold_elsewhere(const std::string& shortcut);
    // A desktop that gives programs no global shortcuts: every registration
    // is refused as not offered, with this reason.
    void offer_no_shortcuts(std::string reason);
    // A desktop whose see-through overlays show the screen under them only as
    // a picture their caller takes.
    void need_overlay_backdrops(bool needed);
    // A desktop that answers later: registrations are pending until settled.
    void answer_shortcuts_later(bool later);
    // The desktop's late answer for a pending shortcut (Registered, Taken or
    // NotOffered), delivered to its settled callback on the calling thread;
    // false when no registration of it waits (never asked, or let go).
    bool settle_shortcut(const std::string& shortcut, ShortcutStatus status);
    std::set<std::string> pending_shortcuts() const;
    std::set<std::string> registered_shortcuts() const;
    // Delivers a key press to the watcher; false when none is set.
    bool press_anywhere(const std::string& shortcut);
    std::map<std::string, std::optional<std::string>> accelerators() const;
    // The tray items' texts, as built or last set.
    std::map<std::string, std::string> menu_texts() const;
    // Sets what the keyboard layout prints on keys by their code names, then
    // runs the layout-change handler as the desktop would.
    void change_layout(std::map<std::string, std::string> printed);
    std::optional<std::string> clipboard_text() const;
    struct Picture {
        std::uint32_t width = 0, height = 0;
        Bytes rgba;
    };
    std::optional<Picture> clipboard_image() const;
    std::vector<std::string> opened_urls() const;
    std::set<std::string> windows() const;
    std::optional<WindowOptions> window_options(const std::string& label) const;
    // Delivers a window event to the installed handler; returns its answer.
    bool send_window_event(const std::string& label, WindowEvent event);
    TrayMenuHandler tray_handler() const;
    void set_data_dir(std::filesystem::path dir);
    void set_monitors(std::vector<Monitor> monitors, Point cursor);
    // The desktop shows windows of this label on `monitor`, whatever place
    // they were built at (as a Wayland compositor puts an overlay where the
    // user is). Without it the shell cannot tell a window's monitor.
    void show_on_monitor(const std::string& label, Monitor monitor);
    // Tasks given to spawn() run on their own threads; this waits for all of them.
    void wait_spawned();
    int exit_code() const;

    // ---- Shell ----
    Result<int> run(ShellHooks hooks) override;
    void exit(int code) override;
    void post(Task task) override;
    bool call(Task task) override;
    bool on_main_thread() const override;
    void spawn(Task task) override;
    Status build_window(const WindowOptions& options) override;
    bool window_exists(const std::string& label) override;
    Status show_window(const std::string& label) override;
    Status hide_window(const std::string& label) override;
    Status unminimize_window(const std::string& label) override;
    Status focus_window(const std::string& label) override;
    Status destroy_window(const std::string& label) override;
    Status raise_overlay(const std::string& label) override;
    // True, as the desktop set below says, for see-through overlays only.
    bool overlay_needs_backdrop(const WindowOptions& options) override;
    void emit(const std::string& event, const std::string& payload_json) override;
    Status build_tray(const TraySpec& spec, TrayMenuHandler handler) override;
    Status set_menu_accelerator(const std::string& item_id, const std::optional<std::string>& shortcut) override;
    std::optional<std::string> printed_key(const std::string& code) override;
    Status set_menu_item_text(const std::string& item_id, const std::string& text) override;
    void on_layout_change(std::function<void()> handler) override;
    ShortcutRegistration register_shortcut(const std::string& shortcut, ShortcutHandler handler,
                                           ShortcutSettled settled = {}) override;
    Status unregister_shortcut(const std::string& shortcut) override;
    Status unregister_all_shortcuts() override;
    Status watch_key_presses(KeyPressWatcher watcher) override;
    Status set_clipboard_text(const std::string& text) override;
    Status set_clipboard_image(std::uint32_t width, std::uint32_t height, const Bytes& rgba) override;
    Status open_url(const std::string& url) override;
    Result<std::filesystem::path> data_dir() override;
    Result<Point> cursor_position() override;
    Result<std::optional<Monitor>> monitor_at(Point physical) override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<std::optional<Monitor>> window_monitor(const std::string& label) override;

    ShellHooks hooks;  // what run() was given

private:
    Status check(const std::string& operation, const std::string& request);  // records, then fails on demand

    mutable std::mutex mu_;
    std::thread::id main_thread_;
    std::deque<Task> queue_;
    std::vector<std::thread> spawned_;
    std::vector<std::string> requests_;
    std::map<std::string, std::string> failures_;
    std::vector<std::pair<std::string, std::string>> events_;
    std::map<std::string, ShortcutHandler> shortcuts_;
    KeyPressWatcher key_watcher_;
    std::set<std::string> held_elsewhere_;
    std::optional<std::string> no_shortcuts_;
    bool answer_later_ = false;
    bool overlay_backdrops_ = false;
    std::map<std::string, std::pair<ShortcutHandler, ShortcutSettled>> pending_;
    std::map<std::string, std::optional<std::string>> accelerators_;
    std::map<std::string, std::string> printed_keys_;
    std::map<std::string, std::string> menu_texts_;
    std::function<void()> layout_handler_;
    std::optional<std::string> clipboard_text_;
    std::optional<Picture> clipboard_image_;
    std::vector<std::string> opened_urls_;
    std::map<std::string, WindowOptions> windows_;
    TrayMenuHandler tray_handler_;
    std::filesystem::path data_dir_;
    std::vector<Monitor> monitors_;
    Point cursor_;
    std::map<std::string, Monitor> shown_on_;
    int exit_code_ = -1;
    bool loop_ended_ = false;
};

class FakeKeychain : public Keychain {
public:
    void make_fail(const std::string& operation, std::string text);  // "read", "write" or "remove"
    std::map<std::pair<std::string, std::string>, std::string> items() const;

    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override;
    Status write(const std::string& service, const std::string& account, const std::string& secret) override;
    Status remove(const std::string& service, const std::string& account) override;

private:
    mutable std::mutex mu_;
    std::map<std::string, std::string> failures_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

class FakeScreen : public Screen {
public:
    bool granted = true;
    int requests = 0;
    bool preflight_access() override { return granted; }
    bool request_access() override {
        ++requests;
        return granted;
    }
};

class FakeFrontApp : public FrontApp {
public:
    std::optional<std::int64_t> front;
    std::vector<std::int64_t> activated;
    std::optional<std::int64_t> frontmost_pid() override { return front; }
    void activate(std::int64_t pid) override { activated.push_back(pid); }
};

// Everything a test needs in one value.
struct FakePlatform {
    FakeShell shell;
    FakeKeychain keychain;
    FakeScreen screen;
    FakeFrontApp front_app;
    Platform platform() { return Platform{shell, keychain, screen, front_app}; }
};

}  // namespace ruvo::platform
