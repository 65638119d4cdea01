#pragma once
// The one door between the program and the desktop it runs on. The core reaches
// windows, pages, tray, shortcuts, clipboard, keychain and screen only through
// these interfaces; a backend (gtk/ for Linux/X11, fake/ for tests) fills them in.
// Nothing here throws: every operation returns its result or the platform's own
// error text.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace ruvo::platform {

using Bytes = std::vector<std::uint8_t>;
using Task = std::function<void()>;

// ---- windows ---------------------------------------------------------------

struct WindowOptions {
    std::string label;  // single lower-case word: main, editor, select, recording
    std::string page;   // path (and optional query) of one of the program's own pages
    std::string title;
    double width = 800;  // inner size, logical points
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> x;  // position, logical points; none lets the window manager place it
    std::optional<double> y;
    bool center = false;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool all_workspaces = false;
    bool shadow = true;
    bool transparent = false;
    bool focused = true;
    bool accept_first_mouse = false;
    bool visible = true;
    // A see-through overlay's backdrop: a PNG of the screen under it, taken
    // just before it opens, painted behind its page where the page is clear
    // (see Shell::overlay_needs_backdrop). Empty: none given.
    Bytes backdrop;
};

enum class WindowEvent {
    CloseRequested,  // the user (or window manager) asked to close the window
    Destroyed,
};

// Called on the main thread. For CloseRequested, returning true keeps the window open.
using WindowEventHandler = std::function<bool(const std::string& label, WindowEvent event)>;

enum class RunEvent {
    Reopen,   // the program was launched again while running
    Capture,  // it was launched again with a capture request; the argument names the kind
};
// Called on the main thread; the argument is empty for a reopen. A failure is
// the launch's answer: it ends with a non-zero status and prints the text.
using RunEventHandler = std::function<Status(RunEvent event, const std::string& argument)>;

// ---- the page bridge -------------------------------------------------------

// What a page sent with a command: a JSON text (the argument object) or raw bytes.
struct Body {
    bool raw = false;
    std::string json = "{}";
    Bytes bytes;

    static Body from_json(std::string text) { return Body{false, std::move(text), {}}; }
    static Body from_bytes(Bytes data) { return Body{true, {}, std::move(data)}; }
};

// The one answer a command gives: JSON text, raw bytes, or a rejection text.
struct Answer {
    enum class Kind { Json, Bytes, Reject };
    Kind kind = Kind::Json;
    std::string text = "null";  // JSON text, or the rejection text
    Bytes bytes;

    static Answer json(std::string text) { return Answer{Kind::Json, std::move(text), {}}; }
    static Answer null() { return json("null"); }
    static Answer raw(Bytes data) { return Answer{Kind::Bytes, {}, std::move(data)}; }
    static Answer reject(std::string text) { return Answer{Kind::Reject, std::move(text), {}}; }
};

// Takes exactly one answer; may be called from any thread.
using Responder = std::function<void(Answer)>;

struct Call {
    std::string command;
    Body body;
    std::string window;  // label of the calling window
    Responder respond;
};

// Returns false, having answered nothing, when the command name is unknown; the
// shell then rejects the call with "Command {name} not found".
using CommandHandler = std::function<bool(Call call)>;

// ---- tray ------------------------------------------------------------------

struct TrayMenuEntry {
    std::string id;  // empty for a separator
    std::string text;
    bool separator = false;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;  // in display order
    bool menu_on_left_click = true;
};

using TrayMenuHandler = std::function<void(const std::string& item_id)>;

// ---- shortcuts -------------------------------------------------------------

enum class KeyState { Pressed, Released };
using ShortcutHandler = std::function<void(KeyState state)>;
// Gets each key press on the desktop as a shortcut string: the held modifiers
// in the order Control, Alt, Shift, Super, then the key's code name.
using KeyPressWatcher = std::function<void(const std::string& shortcut)>;

// How the registration of a global shortcut came out.
enum class ShortcutStatus {
    Taken,       // refused: another client holds the keys, or the string cannot be read
    Registered,  // held: its presses reach the handler
    NotOffered,  // the desktop gives programs no global shortcuts, or would not give this one
    Pending,     // asked for: the desktop answers later, through the settled callback
};

struct ShortcutRegistration {
    ShortcutStatus status = ShortcutStatus::Taken;
    std::string reason;  // the platform's words, when not registered

    bool ok() const { return status == ShortcutStatus::Registered; }
    const std::string& error() const { return reason; }
};

// The final outcome (never Pending) of a registration that answered Pending:
// called once, on the main thread, unless the shortcut was let go before.
using ShortcutSettled = std::function<void(const ShortcutRegistration& outcome)>;

// ---- monitors --------------------------------------------------------------

struct Monitor {
    // Physical pixels, as the display server reports them.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;
};

struct Point {
    double x = 0;
    double y = 0;
};

// ---- the shell -------------------------------------------------------------

struct ShellHooks {
    WindowOptions main_window;          // opened when the loop starts
    std::function<Status()> setup;      // runs once on the main thread when the loop starts
    WindowEventHandler on_window_event;
    RunEventHandler on_run_event;
    CommandHandler on_command;
    // The kind of capture this launch asks for, or empty. When the program
    // already runs, the request goes there as a Capture run event and this
    // launch ends with its answer (0, or 1 with the refusal's text on standard
    // error); otherwise this launch becomes the program and its setup sees to
    // the request itself.
    std::string capture_request;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Builds the shell (opens the display, registers the pages, opens the main
    // window), runs setup, then the event loop on the calling (main) thread until
    // exit(). Returns the exit code, or the reason the shell could not be built.
    virtual Result<int> run(ShellHooks hooks) = 0;
    virtual void exit(int code) = 0;

    // Main-thread work. post() queues and returns; call() runs at once when already
    // on the main thread, else queues and blocks until the task has run. call()
    // returns false when the task never ran because the main loop has ended.
    virtual void post(Task task) = 0;
    virtual bool call(Task task) = 0;
    virtual bool on_main_thread() const = 0;
    // The async runtime: a small fixed pool of worker threads.
    virtual void spawn(Task task) = 0;

    // Windows, by label; callable from any thread.
    virtual Status build_window(const WindowOptions& options) = 0;
    virtual bool window_exists(const std::string& label) = 0;
    virtual Status show_window(const std::string& label) = 0;
    virtual Status hide_window(const std::string& label) = 0;
    virtual Status unminimize_window(const std::string& label) = 0;
    virtual Status focus_window(const std::string& label) = 0;
    virtual Status destroy_window(const std::string& label) = 0;  // raises no close request
    virtual Status raise_overlay(const std::string& label) = 0;   // keep above, all workspaces, no taskbar entry
    // Whether an overlay built with these options (see-through, at its place)
    // shows the screen under it only when its caller hands it a picture of
    // that screen in `backdrop`: where the desktop neither lets it show
    // through nor takes such a picture itself. Any thread.
    virtual bool overlay_needs_backdrop(const WindowOptions& options) = 0;

    // Sends an event to every page; pages other than main's may not subscribe.
    virtual void emit(const std::string& event, const std::string& payload_json) = 0;
    // Sends the latest state that pages draw whole from each payload: a page
    // that was last given this very payload gets nothing, and a hidden page
    // gets only the latest payload, once its window shows.
    virtual void emit_state(const std::string& event, const std::string& payload_json) { emit(event, payload_json); }

    // Keyboard layout. Any thread: what the current layout prints on the
    // physical key of a key-code name ("KeyQ", "Digit1", "Semicolon"): its
    // first-level character, upper-cased ("A" for KeyQ on a French layout);
    // none where the desktop cannot tell.
    virtual std::optional<std::string> printed_key(const std::string& code) {
        (void)code;
        return std::nullopt;
    }
    // Runs the handler on the main thread after each change of the layout.
    virtual void on_layout_change(std::function<void()> handler) { (void)handler; }

    // Tray (main thread).
    virtual Status build_tray(const TraySpec& spec, TrayMenuHandler handler) = 0;
    // Sets the accelerator label of a menu item from a shortcut string, or clears it.
    virtual Status set_menu_accelerator(const std::string& item_id,
                                        const std::optional<std::string>& shortcut) = 0;
    // Sets the text of a menu item.
    virtual Status set_menu_item_text(const std::string& item_id, const std::string& text) = 0;

    // Global shortcuts (main thread). A string already registered, one the facility
    // cannot read, or one another client holds is refused as Taken; a desktop
    // that gives programs no global shortcuts refuses as NotOffered. Where the
    // desktop answers later the registration is Pending and `settled` gets the
    // outcome; the main loop never waits for it.
    virtual ShortcutRegistration register_shortcut(const std::string& shortcut, ShortcutHandler handler,
                                                   ShortcutSettled settled = {}) = 0;
    virtual Status unregister_shortcut(const std::string& shortcut) = 0;
    virtual Status unregister_all_shortcuts() = 0;
    // Reports every key press on the desktop to the watcher, also those that
    // another client holds and no window of the program sees, until it is
    // replaced or cleared (an empty function). Main thread.
    virtual Status watch_key_presses(KeyPressWatcher watcher) = 0;

    // Clipboard (main thread).
    virtual Status set_clipboard_text(const std::string& text) = 0;
    virtual Status set_clipboard_image(std::uint32_t width, std::uint32_t height, const Bytes& rgba) = 0;

    // Opens a URL with the desktop's default handler.
    virtual Status open_url(const std::string& url) = 0;

    // The per-program data directory (not created here).
    virtual Result<std::filesystem::path> data_dir() = 0;

    virtual Result<Point> cursor_position() = 0;
    virtual Result<std::optional<Monitor>> monitor_at(Point physical) = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    // The monitor that holds the shown window of this label. A desktop may put
    // an overlay on another monitor than the one asked for (where the user
    // is); none when the shell cannot tell.
    virtual Result<std::optional<Monitor>> window_monitor(const std::string& label) = 0;
};

// Runs a request on the main thread and waits for its outcome. A request the
// main thread never ran (the program is closing) has failed: nothing was done.
inline Status call_for_status(Shell& shell, const std::function<Status()>& request) {
    Status outcome = fail("the program is closing");
    if (!shell.call([&] { outcome = request(); })) return fail("the program is closing");
    return outcome;
}

// Generic-password items by (service, account).
class Keychain {
public:
    virtual ~Keychain() = default;
    // None when there is no such item.
    virtual Result<std::optional<std::string>> read(const std::string& service, const std::string& account) = 0;
    virtual Status write(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // Deleting an item that does not exist succeeds.
    virtual Status remove(const std::string& service, const std::string& account) = 0;
};

// Permission to read the screen's pixels.
class Screen {
public:
    virtual ~Screen() = default;
    virtual bool preflight_access() = 0;
    virtual bool request_access() = 0;
};

// The application in front, so that it can be brought back after an overlay.
class FrontApp {
public:
    virtual ~FrontApp() = default;
    virtual std::optional<std::int64_t> frontmost_pid() = 0;
    virtual void activate(std::int64_t pid) = 0;
};

struct Platform {
    Shell& shell;
    Keychain& keychain;
    Screen& screen;
    FrontApp& front_app;
};

}  // namespace ruvo::platform
