/*
 * Implements the in-memory test shell and keychain. Nearly every shell operation first passes
 * through check(), which records one request line and returns the failure text a test set for that
 * operation name, then reads or changes maps guarded by the single mutex mu_. Work given to post()
 * waits in a queue until a test calls run_pending(), call() runs its task at once on the caller,
 * and spawn() starts real threads that wait_spawned() joins. Handlers installed by the code under
 * test (shortcuts, pending settlements, layout change, key watcher) are copied out under the lock
 * and invoked after it is released, so a handler may call back into the shell without deadlocking
 * on the non-recursive mutex.
 */
#include "platform/fake/fake_platform.h"

namespace ruvo::platform {

// The constructing thread is the one on_main_thread() compares against; the data directory keeps
// this path until set_data_dir() replaces it.
FakeShell::FakeShell() : main_thread_(std::this_thread::get_id()), data_dir_("/nonexistent/ruvo-fake-data") {}

// The key is the operation name check() receives, not the request line; a second call for the same
// operation replaces the text.
void FakeShell::make_fail(const std::string& operation, std::string text) {
    std::lock_guard lock(mu_);
    failures_[operation] = std::move(text);
}

// Erasing an operation that was never made to fail does nothing, so this may be called without a
// prior make_fail().
void FakeShell::make_succeed(const std::string& operation) {
    std::lock_guard lock(mu_);
    failures_.erase(operation);
}

// The request is recorded before the failure lookup, so a failed operation still shows in
// requests(): after make_fail("open_url", "x"), open_url("a") records "open_url a" and returns
// fail("x").
Status FakeShell::check(const std::string& operation, const std::string& request) {
    std::lock_guard lock(mu_);
    requests_.push_back(request);
    auto it = failures_.find(operation);
    if (it != failures_.end()) return fail(it->second);
    return {};
}

// Each task is taken out under the lock and run after it is released, so a task may post() more
// work; that work runs in the same call because the loop looks at the queue again until it is
// empty.
void FakeShell::run_pending() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mu_);
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

std::vector<std::string> FakeShell::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

void FakeShell::clear_requests() {
    std::lock_guard lock(mu_);
    requests_.clear();
}

std::vector<std::pair<std::string, std::string>> FakeShell::events() const {
    std::lock_guard lock(mu_);
    return events_;
}

std::size_t FakeShell::count_events(const std::string& name) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    // The comparison adds 0 or 1 per recorded event.
    for (const auto& e : events_) n += e.first == name;
    return n;
}

// Only shortcuts that finished registering are found here; a pending one returns false until
// settle_shortcut() registers it.
bool FakeShell::press(const std::string& shortcut, KeyState state) {
    ShortcutHandler handler;
    {
        std::lock_guard lock(mu_);
        auto it = shortcuts_.find(shortcut);
        if (it == shortcuts_.end()) return false;
        handler = it->second;
    }
    handler(state);
    return true;
}

// Only register_shortcut() consults this set, so a shortcut already registered stays registered.
void FakeShell::hold_elsewhere(const std::string& shortcut) {
    std::lock_guard lock(mu_);
    held_elsewhere_.insert(shortcut);
}

void FakeShell::offer_no_shortcuts(std::string reason) {
    std::lock_guard lock(mu_);
    no_shortcuts_ = std::move(reason);
}

void FakeShell::answer_shortcuts_later(bool later) {
    std::lock_guard lock(mu_);
    answer_later_ = later;
}

// Only a Registered answer moves the stored handler into shortcuts_; Taken and NotOffered drop it.
// Either way the pending entry is removed, so a second settle of the same shortcut returns false.
bool FakeShell::settle_shortcut(const std::string& shortcut, ShortcutStatus status) {
    ShortcutSettled settled;
    {
        std::lock_guard lock(mu_);
        auto it = pending_.find(shortcut);
        if (it == pending_.end()) return false;
        if (status == ShortcutStatus::Registered) shortcuts_[shortcut] = std::move(it->second.first);
        settled = std::move(it->second.second);
        pending_.erase(it);
    }
    // Registered and Pending carry no reason; the other two get a text naming the shortcut, and a
    // registration made without a settled callback is answered silently.
    ShortcutRegistration outcome{status, {}};
    if (status == ShortcutStatus::Taken) outcome.reason = "the shortcut " + shortcut + " is held by another application";
    if (status == ShortcutStatus::NotOffered) outcome.reason = "the desktop did not bind the shortcut " + shortcut;
    if (settled) settled(outcome);
    return true;
}

std::set<std::string> FakeShell::pending_shortcuts() const {
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& [k, v] : pending_) out.insert(k);
    return out;
}

std::set<std::string> FakeShell::registered_shortcuts() const {
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& [k, v] : shortcuts_) out.insert(k);
    return out;
}

std::map<std::string, std::optional<std::string>> FakeShell::accelerators() const {
    std::lock_guard lock(mu_);
    return accelerators_;
}

std::optional<std::string> FakeShell::clipboard_text() const {
    std::lock_guard lock(mu_);
    return clipboard_text_;
}

std::optional<FakeShell::Picture> FakeShell::clipboard_image() const {
    std::lock_guard lock(mu_);
    return clipboard_image_;
}

std::vector<std::string> FakeShell::opened_urls() const {
    std::lock_guard lock(mu_);
    return opened_urls_;
}

std::set<std::string> FakeShell::windows() const {
    std::lock_guard lock(mu_);
    std::set<std::string> out;
    for (const auto& [k, v] : windows_) out.insert(k);
    return out;
}

std::optional<WindowOptions> FakeShell::window_options(const std::string& label) const {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

// Goes straight to the hook without check(), so it is never recorded or failed. Only a
// CloseRequested the hook answers false removes the window; with no hook nothing happens and false
// is returned.
bool FakeShell::send_window_event(const std::string& label, WindowEvent event) {
    if (!hooks.on_window_event) return false;
    bool keep = hooks.on_window_event(label, event);
    if (event == WindowEvent::CloseRequested && !keep) {
        std::lock_guard lock(mu_);
        windows_.erase(label);
    }
    return keep;
}

TrayMenuHandler FakeShell::tray_handler() const {
    std::lock_guard lock(mu_);
    return tray_handler_;
}

void FakeShell::set_data_dir(std::filesystem::path dir) {
    std::lock_guard lock(mu_);
    data_dir_ = std::move(dir);
}

void FakeShell::set_monitors(std::vector<Monitor> monitors, Point cursor) {
    std::lock_guard lock(mu_);
    monitors_ = std::move(monitors);
    cursor_ = cursor;
}

// Threads are swapped out under the lock and joined outside it, since a spawned thread calling
// spawn() would block on mu_ forever if joined under it; the loop repeats because such a thread
// may add new threads while the batch is joined.
void FakeShell::wait_spawned() {
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mu_);
            threads.swap(spawned_);
        }
        if (threads.empty()) return;
        for (auto& t : threads) t.join();
    }
}

int FakeShell::exit_code() const {
    std::lock_guard lock(mu_);
    return exit_code_;
}

// The hooks are stored before anything can fail; a failed "run" check returns before the main
// window is built. The setup result is discarded, pending tasks then run once, and the result is
// exit_code_, which stays -1 unless exit() was called.
Result<int> FakeShell::run(ShellHooks h) {
    hooks = std::move(h);
    if (auto s = check("run", "run"); !s) return ruvo::fail(s.error());
    if (auto built = build_window(hooks.main_window); !built) return ruvo::fail(built.error());
    if (hooks.setup) (void)hooks.setup();  // the hook itself stops the program on failure
    run_pending();
    return exit_code();
}

// Only records the code; queued tasks still run and run() still returns normally.
void FakeShell::exit(int code) {
    std::lock_guard lock(mu_);
    requests_.push_back("exit " + std::to_string(code));
    exit_code_ = code;
}

void FakeShell::post(Task task) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
}

// Runs the task on whichever thread calls, without queueing and without checking on_main_thread().
bool FakeShell::call(Task task) {
    {
        std::lock_guard lock(mu_);
        if (loop_ended_) return false;
    }
    // Tests drive the fake from one thread, which stands for the main thread.
    task();
    return true;
}

void FakeShell::end_main_loop() {
    std::lock_guard lock(mu_);
    loop_ended_ = true;
}

bool FakeShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Constructing the std::thread starts the task at once on its new thread; it keeps running until
// wait_spawned() joins it.
void FakeShell::spawn(Task task) {
    std::lock_guard lock(mu_);
    spawned_.emplace_back(std::move(task));
}

// The failure check comes before the duplicate test, so a duplicate label still records its
// request before returning its own error.
Status FakeShell::build_window(const WindowOptions& options) {
    if (auto s = check("build_window", "build_window " + options.label); !s) return s;
    std::lock_guard lock(mu_);
    if (windows_.count(options.label)) return fail("a window labelled `" + options.label + "` already exists");
    windows_[options.label] = options;
    return {};
}

bool FakeShell::window_exists(const std::string& label) {
    std::lock_guard lock(mu_);
    return windows_.count(label) > 0;
}

// Each generated operation records "<name> <label>" and fails only for an unknown label; it
// changes no state, so shown, hidden or focused states are not tracked.
#define RUVO_FAKE_WINDOW_OP(name)                                              \
    Status FakeShell::name(const std::string& label) {                         \
        if (auto s = check(#name, #name " " + label); !s) return s;            \
        std::lock_guard lock(mu_);                                             \
        if (!windows_.count(label)) return fail("window not found: " + label); \
        return {};                                                             \
    }

RUVO_FAKE_WINDOW_OP(show_window)
RUVO_FAKE_WINDOW_OP(hide_window)
RUVO_FAKE_WINDOW_OP(unminimize_window)
RUVO_FAKE_WINDOW_OP(focus_window)
RUVO_FAKE_WINDOW_OP(raise_overlay)

void FakeShell::need_overlay_backdrops(bool needed) {
    std::lock_guard lock(mu_);
    overlay_backdrops_ = needed;
}

// True only when a test turned backdrops on and the window asks for transparency.
bool FakeShell::overlay_needs_backdrop(const WindowOptions& options) {
    std::lock_guard lock(mu_);
    return overlay_backdrops_ && options.transparent;
}
#undef RUVO_FAKE_WINDOW_OP

// Destroying a label that does not exist succeeds.
Status FakeShell::destroy_window(const std::string& label) {
    if (auto s = check("destroy_window", "destroy_window " + label); !s) return s;
    std::lock_guard lock(mu_);
    windows_.erase(label);
    return {};
}

// Bypasses check(), so emit() never fails; the payload is kept as given for events().
void FakeShell::emit(const std::string& event, const std::string& payload_json) {
    std::lock_guard lock(mu_);
    requests_.push_back("emit " + event);
    events_.emplace_back(event, payload_json);
}

// Each non-separator entry starts with no accelerator and with its built text; building again
// overwrites entries with the same id and keeps the others.
Status FakeShell::build_tray(const TraySpec& spec, TrayMenuHandler handler) {
    if (auto s = check("build_tray", "build_tray " + spec.id); !s) return s;
    std::lock_guard lock(mu_);
    tray_handler_ = std::move(handler);
    for (const auto& entry : spec.menu)
        if (!entry.separator) {
            accelerators_[entry.id] = std::nullopt;
            menu_texts_[entry.id] = entry.text;
        }
    return {};
}

Status FakeShell::set_menu_item_text(const std::string& item_id, const std::string& text) {
    if (auto s = check("set_menu_item_text", "set_menu_item_text " + item_id + " " + text); !s) return s;
    std::lock_guard lock(mu_);
    menu_texts_[item_id] = text;
    return {};
}

std::map<std::string, std::string> FakeShell::menu_texts() const {
    std::lock_guard lock(mu_);
    return menu_texts_;
}

std::optional<std::string> FakeShell::printed_key(const std::string& code) {
    std::lock_guard lock(mu_);
    const auto found = printed_keys_.find(code);
    if (found == printed_keys_.end()) return std::nullopt;
    return found->second;
}

void FakeShell::on_layout_change(std::function<void()> handler) {
    std::lock_guard lock(mu_);
    layout_handler_ = std::move(handler);
}

void FakeShell::change_layout(std::map<std::string, std::string> printed) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mu_);
        printed_keys_ = std::move(printed);
        handler = layout_handler_;
    }
    if (handler) handler();
}

// The request line shows "-" when the accelerator is cleared.
Status FakeShell::set_menu_accelerator(const std::string& item_id, const std::optional<std::string>& shortcut) {
    if (auto s = check("set_menu_accelerator", "set_menu_accelerator " + item_id + " " + shortcut.value_or("-")); !s)
        return s;
    std::lock_guard lock(mu_);
    accelerators_[item_id] = shortcut;
    return {};
}

// Outcomes are decided in this order: an injected failure or an existing registered or pending
// shortcut reports Taken, then a desktop offering none reports NotOffered, then one held elsewhere
// reports Taken, then answer-later stores both callbacks as Pending; otherwise the handler is
// registered at once and the settled callback is dropped.
ShortcutRegistration FakeShell::register_shortcut(const std::string& shortcut, ShortcutHandler handler,
                                                  ShortcutSettled settled) {
    using enum ShortcutStatus;
    if (auto s = check("register_shortcut", "register_shortcut " + shortcut); !s) return {Taken, s.error()};
    std::lock_guard lock(mu_);
    if (shortcuts_.count(shortcut) || pending_.count(shortcut))
        return {Taken, "the shortcut " + shortcut + " is already registered"};
    if (no_shortcuts_) return {NotOffered, *no_shortcuts_};
    if (held_elsewhere_.count(shortcut)) return {Taken, "the shortcut " + shortcut + " is held by another application"};
    if (answer_later_) {
        pending_[shortcut] = {std::move(handler), std::move(settled)};
        return {Pending, {}};
    }
    shortcuts_[shortcut] = std::move(handler);
    return {Registered, {}};
}

Status FakeShell::unregister_shortcut(const std::string& shortcut) {
    if (auto s = check("unregister_shortcut", "unregister_shortcut " + shortcut); !s) return s;
    std::lock_guard lock(mu_);
    // A registered entry is erased first; the pending map is tried only when none was registered,
    // and failing both gives an error.
    if (!shortcuts_.erase(shortcut) && !pending_.erase(shortcut))
        return fail("the shortcut " + shortcut + " is not registered");
    return {};
}

Status FakeShell::unregister_all_shortcuts() {
    if (auto s = check("unregister_all_shortcuts", "unregister_all_shortcuts"); !s) return s;
    std::lock_guard lock(mu_);
    shortcuts_.clear();
    pending_.clear();
    return {};
}

Status FakeShell::watch_key_presses(KeyPressWatcher watcher) {
    // An empty watcher is recorded as "watch_key_presses stop" and clears the stored one.
    if (auto s = check("watch_key_presses", watcher ? "watch_key_presses" : "watch_key_presses stop"); !s) return s;
    std::lock_guard lock(mu_);
    key_watcher_ = std::move(watcher);
    return {};
}

bool FakeShell::press_anywhere(const std::string& shortcut) {
    KeyPressWatcher watcher;
    {
        std::lock_guard lock(mu_);
        watcher = key_watcher_;
    }
    if (!watcher) return false;
    watcher(shortcut);
    return true;
}

// Text and image exclude each other: setting one resets the other, so at most one holds a value.
Status FakeShell::set_clipboard_text(const std::string& text) {
    if (auto s = check("set_clipboard_text", "set_clipboard_text " + text); !s) return s;
    std::lock_guard lock(mu_);
    clipboard_text_ = text;
    clipboard_image_.reset();
    return {};
}

// The request line carries only the size; the pixel bytes are kept in the Picture.
Status FakeShell::set_clipboard_image(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
    if (auto s = check("set_clipboard_image",
                       "set_clipboard_image " + std::to_string(width) + "x" + std::to_string(height));
        !s)
        return s;
    std::lock_guard lock(mu_);
    clipboard_image_ = Picture{width, height, rgba};
    clipboard_text_.reset();
    return {};
}

Status FakeShell::open_url(const std::string& url) {
    if (auto s = check("open_url", "open_url " + url); !s) return s;
    std::lock_guard lock(mu_);
    opened_urls_.push_back(url);
    return {};
}

Result<std::filesystem::path> FakeShell::data_dir() {
    if (auto s = check("data_dir", "data_dir"); !s) return fail(s.error());
    std::lock_guard lock(mu_);
    return data_dir_;
}

Result<Point> FakeShell::cursor_position() {
    if (auto s = check("cursor_position", "cursor_position"); !s) return fail(s.error());
    std::lock_guard lock(mu_);
    return cursor_;
}

Result<std::optional<Monitor>> FakeShell::monitor_at(Point p) {
    if (auto s = check("monitor_at", "monitor_at"); !s) return fail(s.error());
    std::lock_guard lock(mu_);
    for (const auto& m : monitors_) {
        // Bounds are half-open: a monitor at x 0 with width 1920 holds x 1919.5 but not 1920, and
        // the first match in list order wins.
        if (p.x >= m.x && p.y >= m.y && p.x < double(m.x) + m.width && p.y < double(m.y) + m.height)
            return std::optional<Monitor>(m);
    }
    return std::optional<Monitor>();
}

Result<std::optional<Monitor>> FakeShell::primary_monitor() {
    if (auto s = check("primary_monitor", "primary_monitor"); !s) return fail(s.error());
    std::lock_guard lock(mu_);
    // The first monitor given to set_monitors() counts as primary.
    if (monitors_.empty()) return std::optional<Monitor>();
    return std::optional<Monitor>(monitors_.front());
}

void FakeShell::show_on_monitor(const std::string& label, Monitor monitor) {
    std::lock_guard lock(mu_);
    shown_on_[label] = monitor;
}

Result<std::optional<Monitor>> FakeShell::window_monitor(const std::string& label) {
    if (auto s = check("window_monitor", "window_monitor " + label); !s) return fail(s.error());
    std::lock_guard lock(mu_);
    // An unknown label fails; a known label never placed by show_on_monitor() gives an empty
    // optional.
    if (windows_.count(label) == 0) return fail("no window labelled " + label);
    const auto shown = shown_on_.find(label);
    if (shown == shown_on_.end()) return std::optional<Monitor>{};
    return std::optional<Monitor>(shown->second);
}

// ---- keychain ----

void FakeKeychain::make_fail(const std::string& operation, std::string text) {
    std::lock_guard lock(mu_);
    failures_[operation] = std::move(text);
}

std::map<std::pair<std::string, std::string>, std::string> FakeKeychain::items() const {
    std::lock_guard lock(mu_);
    return items_;
}

// Keychain operations record no requests; an injected "read" failure wins before the lookup, and a
// missing pair reads as an empty optional.
Result<std::optional<std::string>> FakeKeychain::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(mu_);
    if (auto it = failures_.find("read"); it != failures_.end()) return ruvo::fail(it->second);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Status FakeKeychain::write(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard lock(mu_);
    if (auto it = failures_.find("write"); it != failures_.end()) return ruvo::fail(it->second);
    // Writing an existing service and account pair replaces its secret.
    items_[{service, account}] = secret;
    return {};
}

Status FakeKeychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mu_);
    if (auto it = failures_.find("remove"); it != failures_.end()) return ruvo::fail(it->second);
    // Removing a pair that is not stored succeeds.
    items_.erase({service, account});
    return {};
}

}  // namespace ruvo::platform
