#pragma once
// The Shell on GTK 3 and WebKitGTK: one GtkApplication (so a second launch
// reaches the running program), web-view windows by label, the page scheme and
// command bridge, tray, global shortcuts, clipboard, URL opening and monitors.
// What differs between desktop sessions it leaves to the desktop its loader
// opens.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/gtk/desktop.h"
#include "platform/gtk/global_shortcuts.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/page_server.h"
#include "platform/gtk/tray_icon.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/worker_pool.h"
#include "platform/gtk/key_labels.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

class GtkShell : public Shell {
public:
    // extra_pages: served beside the carried pages (path -> contents), for
    // tests; open_desktop: opens the display as the shell starts to run.
    GtkShell(std::map<std::string, std::string> extra_pages, DesktopLoader open_desktop);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    Result<int> run(ShellHooks hooks) override;
    void exit(int code) override;

    void post(Task task) override { queue_.post(std::move(task)); }
    bool call(Task task) override { return queue_.call(std::move(task)); }
    bool on_main_thread() const override { return queue_.on_main_thread(); }
    void spawn(Task task) override { pool_.spawn(std::move(task)); }

    Status build_window(const WindowOptions& options) override;
    bool window_exists(const std::string& label) override;
    Status show_window(const std::string& label) override;
    Status hide_window(const std::string& label) override;
    Status unminimize_window(const std::string& label) override;
    Status focus_window(const std::string& label) override;
    Status destroy_window(const std::string& label) override;
    Status raise_overlay(const std::string& label) override;
    bool overlay_needs_backdrop(const WindowOptions& options) override;

    void emit(const std::string& event, const std::string& payload_json) override;
    void emit_state(const std::string& event, const std::string& payload_json) override;

    Status build_tray(const TraySpec& spec, TrayMenuHandler handler) override;
    Status set_menu_accelerator(const std::string& item_id, const std::optional<std::string>& shortcut) override;
    Status set_menu_item_text(const std::string& item_id, const std::string& text) override;
    std::optional<std::string> printed_key(const std::string& code) override;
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

    MainQueue& queue() { return queue_; }
    // Any thread: the desktop the loader opened; null before the display is open.
    Desktop* desktop() const { return opened_desktop_.load(std::memory_order_acquire); }

    // For tests, main thread only: the native window and tray of the shell.
    GtkWindow* native_window(const std::string& label) const;
    WebKitWebView* web_view(const std::string& label) const;
    const TrayIcon& tray() const { return tray_; }

private:
    static void on_activate(GtkApplication* app, gpointer self);
    static int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self);
    void start();
    Status build_window_here(const WindowOptions& options);
    bool on_window_event(WebWindow& window, WindowEvent event);
    WebWindow* find(const std::string& label) const;
    // Runs f on the main thread (at once when already there) and returns its result.
    template <class F>
    auto on_main(F&& f) -> decltype(f());
    Status with_window(const std::string& label, void (*action)(GtkWindow*));
    // Whether one of the program's windows has the keyboard focus.
    bool window_focused() const;

    MainQueue queue_;
    WorkerPool pool_{3};
    PageServer pages_;
    ShellHooks hooks_;
    DesktopLoader open_desktop_;
    std::unique_ptr<Desktop> desktop_;
    std::atomic<Desktop*> opened_desktop_{nullptr};
    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;
    TrayIcon tray_;
    // Chosen for the display once it is open; none before.
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    // The layout's key labels on X11; none elsewhere (the key table stands).
    std::unique_ptr<KeyLabels> key_labels_;
    bool started_ = false;
    std::optional<std::string> start_error_;
    std::optional<int> exit_code_;
};

}  // namespace ruvo::platform::gtk
