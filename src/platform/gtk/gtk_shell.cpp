/*
 * Runs the GTK side of the program: a GtkApplication whose main loop owns every window, the WebKit
 * context, the tray and the desktop-specific parts. Other threads reach it through MainQueue.
 * on_main runs work inline on the main thread, or hands it to the queue and returns its result.
 * Page events are posted without waiting. run() comes first: it opens the desktop and registers
 * the application, and the first activation lets start() build the web context, the main window
 * and then the setup hook. Windows live in windows_ by label; state events are sent only when
 * changed and are held back while a window is hidden.
 */
#include "platform/gtk/gtk_shell.h"

#include <cmath>

#include "platform/gtk/data_dir.h"
#include "platform/gtk/embedded_file.h"
#include "platform/gtk/gerror_text.h"

namespace ruvo::platform::gtk {

namespace {

// The error given when the shell is not set up to do the work, or the queue could not run it.
constexpr const char* stopped_text = "the shell is not running";

// Decodes the embedded PNG through a pixbuf loader. The loader owns the pixbuf it yields, so it is
// referenced before the loader is released, and the caller owns that reference. Returns null when
// no icon is embedded or decoding fails.
GdkPixbuf* program_icon() {
    const auto icon = embedded_icon();
    if (icon.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, icon[0].data, icon[0].size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// Converts a monitor's logical geometry to physical pixels. For example, a monitor at logical
// 1920,0 of 1280 x 720 with scale 2 becomes 3840,0 of 2560 x 1440 with scale 2.0.
Monitor monitor_of(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK reports logical pixels; the X server's (physical) ones are scale times larger.
    return Monitor{area.x * scale,
                   area.y * scale,
                   static_cast<std::uint32_t>(area.width * scale),
                   static_cast<std::uint32_t>(area.height * scale),
                   static_cast<double>(scale)};
}

}  // namespace

GtkShell::GtkShell(std::map<std::string, std::string> extra_pages, DesktopLoader open_desktop)
    : pages_(queue_, std::move(extra_pages)), open_desktop_(std::move(open_desktop)) {
    // Page calls go to the on_command hook; without that hook a call counts as not handled.
    pages_.set_command_handler([this](Call call) { return hooks_.on_command && hooks_.on_command(std::move(call)); });
    // Pages are known by their web view. This maps a view back to its window's label by a linear
    // scan, and returns nullopt for a view that belongs to no window.
    pages_.set_label_lookup([this](WebKitWebView* view) -> std::optional<std::string> {
        for (const auto& [label, window] : windows_) {
            if (window->view == view) return label;
        }
        return std::nullopt;
    });
}

// Handlers connected with a WebWindow as their data, such as give_held_state, are disconnected
// before the widget is destroyed, so none of them runs during teardown. Then the context and the
// application lose the references the shell holds.
GtkShell::~GtkShell() {
    for (auto& [label, window] : windows_) {
        g_signal_handlers_disconnect_by_data(window->window, window.get());
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    windows_.clear();
    if (context_ != nullptr) g_object_unref(context_);
    if (app_ != nullptr) g_object_unref(app_);
}

// Runs f at once on the main thread. Otherwise it hands f to the queue's call and returns what f
// produced. When the call reports failure or f never ran, it returns the stopped_text error, so R
// must be constructible from fail().
template <class F>
auto GtkShell::on_main(F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (queue_.on_main_thread()) return f();
    std::optional<R> result;
    if (!queue_.call([&] { result.emplace(f()); }) || !result) return fail(stopped_text);
    return std::move(*result);
}

// ---- the loop ------------------------------------------------------------------

Result<int> GtkShell::run(ShellHooks hooks) {
    // app_ is set only here, so a second run is refused rather than building a second application.
    if (app_ != nullptr) return fail("the shell has run already");
    // Whatever thread calls run becomes the main thread for on_main and every post.
    queue_.set_main_thread();
    hooks_ = std::move(hooks);

    if (g_get_prgname() == nullptr) g_set_prgname("davodo-ruvo");
    // Without a loader, run fails just as if no display could be opened.
    auto desktop = open_desktop_ ? open_desktop_(queue_) : Result<std::unique_ptr<Desktop>>(fail("no desktop to open"));
    if (!desktop) {
        queue_.stop_and_drain();  // no loop will run: nobody may wait for one
        return fail(desktop.error());
    }
    desktop_ = std::move(*desktop);
    // Published with release order, so a thread that loads it with acquire sees a fully built
    // desktop.
    opened_desktop_.store(desktop_.get(), std::memory_order_release);

    // A later launch hands its request to the running instance as a command
    // line and waits for the answer: the exit status it ends with, and the
    // line it prints on its own standard error when the request was refused.
    app_ = gtk_application_new(program_id, G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app_, "activate", G_CALLBACK(&GtkShell::on_activate), this);
    g_signal_connect(app_, "command-line", G_CALLBACK(&GtkShell::on_command_line), this);
    GError* error = nullptr;
    // Registration settles whether this launch is the primary instance or a remote one that
    // forwards its command line.
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
        queue_.stop_and_drain();
        return fail("cannot register the application: " + take_message(error));
    }
    // Only the primary instance takes the global shortcuts and key labels. A remote launch leaves
    // shortcuts_ and key_labels_ empty, and the calls that use them refuse or return nothing.
    if (!g_application_get_is_remote(G_APPLICATION(app_))) {
        shortcuts_ = desktop_->global_shortcuts();
        key_labels_ = desktop_->key_labels();
    }
    // Builds the argument vector the primary instance reads back. With a capture request it is
    // davodo-ruvo --capture <request>, so on_command_line finds the request as the third word.
    // Without one it is the program name alone.
    std::string program = "davodo-ruvo";
    std::string option = "--capture";
    std::vector<char*> words{program.data()};
    if (!hooks_.capture_request.empty()) {
        words.push_back(option.data());
        words.push_back(hooks_.capture_request.data());
    }
    words.push_back(nullptr);
    // The count leaves out the terminating null.
    const int status = g_application_run(G_APPLICATION(app_), static_cast<int>(words.size() - 1), words.data());
    queue_.stop_and_drain();
    // A failed start outranks an exit code asked for through exit(), which outranks the loop's own
    // status.
    if (start_error_) return fail(*start_error_);
    if (exit_code_) return *exit_code_;
    return status;
}

// The first activation starts the program. Each later one is reported to the hooks as a Reopen.
void GtkShell::on_activate(GtkApplication*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (!shell->started_) {
        shell->started_ = true;
        shell->start();
    } else if (shell->hooks_.on_run_event) {
        (void)shell->hooks_.on_run_event(RunEvent::Reopen, {});
    }
}

int GtkShell::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (!g_application_command_line_get_is_remote(line)) {
        // This launch is the program; its own request goes to its setup.
        on_activate(nullptr, self);
        return 0;
    }
    int count = 0;
    gchar** words = g_application_command_line_get_arguments(line, &count);
    // A remote line built by run carries three words, so ["davodo-ruvo", "--capture", "X"] gives
    // "X". A shorter line means no capture and is handled as a Reopen.
    const std::string capture = count >= 3 ? words[2] : "";
    g_strfreev(words);
    // Before its own start the instance has no program to hand it to.
    if (!shell->started_ || !shell->hooks_.on_run_event) {
        g_application_command_line_printerr(line, "%s\n", "Davodo Ruvo is still starting.");
        return 1;
    }
    Status done = capture.empty() ? shell->hooks_.on_run_event(RunEvent::Reopen, {})
                                  : shell->hooks_.on_run_event(RunEvent::Capture, capture);
    // The remote launch exits with this status; on refusal it also prints the error line on its
    // own standard error.
    if (done) return 0;
    g_application_command_line_printerr(line, "%s\n", done.error().c_str());
    return 1;
}

void GtkShell::start() {
    // The program lives on in its tray with every window hidden or closed.
    g_application_hold(G_APPLICATION(app_));

    // Sets the window icon default, then drops the reference program_icon returned.
    if (GdkPixbuf* icon = program_icon()) {
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }

    // Pages keep their storage beside the program's files; without a data
    // directory they get a storage that lasts for the run only.
    WebKitWebsiteDataManager* manager = nullptr;
    if (auto dir = data_dir()) {
        const std::string data = (*dir / "webkit").string();
        // The cache goes under the user's cache directory, apart from the data.
        const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / program_id / "webkit").string();
        manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
    } else {
        manager = webkit_website_data_manager_new_ephemeral();
    }
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    pages_.attach(context_);

    // A main window that cannot be built ends the loop. run then returns this error.
    auto main_window = build_window_here(hooks_.main_window);
    if (!main_window) {
        start_error_ = main_window.error();
        g_application_quit(G_APPLICATION(app_));
        return;
    }
    // Setup runs only after the main window exists; when it fails, the loop ends and run returns
    // its error.
    if (hooks_.setup) {
        auto ready = hooks_.setup();
        if (!ready) {
            start_error_ = "Failed to setup app: error encountered during setup hook: " + ready.error();
            g_application_quit(G_APPLICATION(app_));
        }
    }
}

// Records the code and quits on the main thread, posting the work there when called from another
// thread. run returns this code in place of the loop's status.
void GtkShell::exit(int code) {
    auto quit = [this, code] {
        exit_code_ = code;
        if (app_ != nullptr) g_application_quit(G_APPLICATION(app_));
    };
    if (queue_.on_main_thread()) {
        quit();
    } else {
        queue_.post(quit);
    }
}

// ---- windows ---------------------------------------------------------------

WebWindow* GtkShell::find(const std::string& label) const {
    // Returns nullptr for a label with no window.
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

GtkWindow* GtkShell::native_window(const std::string& label) const {
    WebWindow* window = find(label);
    return window != nullptr ? window->window : nullptr;
}

WebKitWebView* GtkShell::web_view(const std::string& label) const {
    WebWindow* window = find(label);
    return window != nullptr ? window->view : nullptr;
}

namespace {

void give_page(WebKitWebView* view, const std::string& event, const std::string& payload_json) {
    // The arguments travel as a GVariant, the payload as JSON text parsed by
    // the page: nothing is spliced into the script's source.
    static constexpr const char* script = "if (window.__RUVO__) window.__RUVO__.emit(event, JSON.parse(payload));";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // Neither a cancellable nor a callback is passed, so nothing here waits for the result or any
    // error the page throws.
    webkit_web_view_call_async_javascript_function(view, script, -1, g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
}

// A window that shows gets the state held back while it was hidden.
void give_held_state(GtkWidget*, gpointer data) {
    WebWindow& web = *static_cast<WebWindow*>(data);
    // The held map is cleared after the move because a moved-from map is left in a valid but
    // unspecified state.
    auto held = std::move(web.state_held);
    web.state_held.clear();
    for (auto& [event, payload] : held) {
        give_page(web.view, event, payload);
        // Recorded as given, so emit_state does not send the same payload again.
        web.state_given[event] = std::move(payload);
    }
}

}  // namespace

Status GtkShell::build_window(const WindowOptions& options) {
    return on_main([&] { return build_window_here(options); });
}

// Refuses before start() has made the context, and refuses a label already in use.
Status GtkShell::build_window_here(const WindowOptions& options) {
    if (context_ == nullptr) return fail(stopped_text);
    if (find(options.label) != nullptr) return fail("a window labelled " + options.label + " already exists");
    auto window = open_web_window(options, app_, context_, *desktop_,
                                  [this](WebWindow& window, WindowEvent event) { return on_window_event(window, event); });
    if (!window) return fail(window.error());
    // The WebWindow pointer is the signal's data, which is what the destructor disconnects by.
    g_signal_connect(GTK_WIDGET((*window)->window), "show", G_CALLBACK(give_held_state), window->get());
    // Moving the unique_ptr leaves the WebWindow where it is, so the pointer handed to the show
    // signal stays valid.
    windows_[options.label] = std::move(*window);
    return {};
}

bool GtkShell::on_window_event(WebWindow& window, WindowEvent event) {
    // For a close request the hook decides; with no hook the answer is false.
    if (event == WindowEvent::CloseRequested) {
        return hooks_.on_window_event && hooks_.on_window_event(window.label, event);
    }
    const std::string label = window.label;
    // Any other event means the window is gone. The entry is erased only if it still holds this
    // very object, so a newer window under the same label stays. gone keeps the object alive until
    // the function returns, so window is never left dangling while the hook runs.
    std::unique_ptr<WebWindow> gone;
    if (auto found = windows_.find(label); found != windows_.end() && found->second.get() == &window) {
        gone = std::move(found->second);
        windows_.erase(found);
    }
    if (hooks_.on_window_event) hooks_.on_window_event(label, WindowEvent::Destroyed);
    return false;
}

bool GtkShell::window_exists(const std::string& label) {
    // Reports false when the queue could not run the check.
    if (queue_.on_main_thread()) return find(label) != nullptr;
    bool exists = false;
    queue_.call([&] { exists = find(label) != nullptr; });
    return exists;
}

// A plain function pointer, so only capture-less actions fit.
Status GtkShell::with_window(const std::string& label, void (*action)(GtkWindow*)) {
    return on_main([&]() -> Status {
        WebWindow* window = find(label);
        if (window == nullptr) return fail("no window labelled " + label);
        action(window->window);
        return {};
    });
}

Status GtkShell::show_window(const std::string& label) {
    return with_window(label, gtk::show_window);
}

Status GtkShell::hide_window(const std::string& label) {
    return with_window(label, gtk::hide_window);
}

Status GtkShell::unminimize_window(const std::string& label) {
    return with_window(label, [](GtkWindow* window) { gtk_window_deiconify(window); });
}

Status GtkShell::focus_window(const std::string& label) {
    return with_window(label, [](GtkWindow* window) { present_window(window); });
}

Status GtkShell::destroy_window(const std::string& label) {
    // No close request: "destroy" alone, which ends in the Destroyed event.
    return with_window(label, [](GtkWindow* window) { gtk_widget_destroy(GTK_WIDGET(window)); });
}

// Keeps the window above others and on every workspace, and leaves it out of the taskbar and
// pager. It is raised at once if it has a native window.
Status GtkShell::raise_overlay(const std::string& label) {
    return with_window(label, [](GtkWindow* window) {
        gtk_window_set_keep_above(window, TRUE);
        gtk_window_stick(window);
        gtk_window_set_skip_taskbar_hint(window, TRUE);
        gtk_window_set_skip_pager_hint(window, TRUE);
        if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_raise(native);
    });
}

bool GtkShell::overlay_needs_backdrop(const WindowOptions& options) {
    // Only a transparent window with both x and y given can need one.
    if (!options.transparent || !options.x || !options.y) return false;
    // Whole points, as the window will be built.
    const auto whole = [](double value) { return static_cast<int>(std::floor(value + 0.5)); };
    const GdkRectangle area{whole(*options.x), whole(*options.y), whole(options.width), whole(options.height)};
    bool needed = false;
    if (!call([&] { needed = desktop_ != nullptr && desktop_->overlay_needs_backdrop(area); })) return false;
    return needed;
}

void GtkShell::emit(const std::string& event, const std::string& payload_json) {
    // The lambda copies event and payload, so a posted delivery does not depend on the caller's
    // strings.
    auto deliver = [this, event, payload_json] {
        for (const auto& [label, window] : windows_) give_page(window->view, event, payload_json);
    };
    if (queue_.on_main_thread()) {
        deliver();
    } else {
        queue_.post(deliver);
    }
}

void GtkShell::emit_state(const std::string& event, const std::string& payload_json) {
    // Each page draws the whole state from a payload and asks for the current
    // one when it loads: one it already has would only make it draw the same
    // again, and a hidden page draws for nobody. Both cost the processor that a
    // capture starting at that moment needs.
    auto deliver = [this, event, payload_json] {
        for (const auto& [label, window] : windows_) {
            WebWindow& web = *window;
            // A newer state replaces any held one. Suppose a hidden window holds A and then
            // receives B, equal to what it was last given. The held A is erased here and B is
            // skipped, so showing the window sends nothing stale.
            web.state_held.erase(event);
            const auto given = web.state_given.find(event);
            if (given != web.state_given.end() && given->second == payload_json) continue;
            // A hidden window keeps only the latest payload per event; give_held_state sends it on
            // show.
            if (!gtk_widget_get_visible(GTK_WIDGET(web.window))) {
                web.state_held[event] = payload_json;
                continue;
            }
            give_page(web.view, event, payload_json);
            web.state_given[event] = payload_json;
        }
    };
    if (queue_.on_main_thread()) {
        deliver();
    } else {
        queue_.post(deliver);
    }
}

// ---- tray and shortcuts ----------------------------------------------------

Status GtkShell::build_tray(const TraySpec& spec, TrayMenuHandler handler) {
    return on_main([&]() -> Status {
        if (app_ == nullptr) return fail(stopped_text);
        // The tray gets the icon's PNG bytes, or an empty span when none is embedded.
        const auto icon = embedded_icon();
        return tray_.build(spec, std::move(handler),
                           icon.empty() ? std::span<const unsigned char>{}
                                        : std::span<const unsigned char>{icon[0].data, icon[0].size},
                           desktop_.get());
    });
}

Status GtkShell::set_menu_item_text(const std::string& item_id, const std::string& text) {
    return on_main([&] { return tray_.set_text(item_id, text); });
}

std::optional<std::string> GtkShell::printed_key(const std::string& code) {
    // Empty in a launch that is not the running instance, where no key labels were taken.
    if (!key_labels_) return std::nullopt;
    return key_labels_->printed(code);
}

void GtkShell::on_layout_change(std::function<void()> handler) {
    if (key_labels_) key_labels_->on_change(std::move(handler));
}

Status GtkShell::set_menu_accelerator(const std::string& item_id, const std::optional<std::string>& shortcut) {
    return on_main([&] { return tray_.set_accelerator(item_id, shortcut); });
}

ShortcutRegistration GtkShell::register_shortcut(const std::string& shortcut, ShortcutHandler handler,
                                                 ShortcutSettled settled) {
    auto registration = [&]() -> ShortcutRegistration {
        if (app_ == nullptr || !shortcuts_) return {ShortcutStatus::Taken, stopped_text};
        return shortcuts_->bind(shortcut, std::move(handler), std::move(settled));
    };
    if (queue_.on_main_thread()) return registration();
    // Starts out as Taken with the stopped text, which is what the caller gets when the queue
    // cannot run the registration.
    ShortcutRegistration outcome{ShortcutStatus::Taken, stopped_text};
    (void)queue_.call([&] { outcome = registration(); });
    return outcome;
}

Status GtkShell::unregister_shortcut(const std::string& shortcut) {
    return on_main([&]() -> Status {
        // Without a facility, every shortcut reads as not registered.
        if (!shortcuts_) return fail("the shortcut " + shortcut + " is not registered");
        return shortcuts_->remove(shortcut);
    });
}

Status GtkShell::unregister_all_shortcuts() {
    // Without a facility there is nothing to remove, so removal succeeds.
    return on_main([&]() -> Status { return shortcuts_ ? shortcuts_->remove_all() : Status{}; });
}

Status GtkShell::watch_key_presses(KeyPressWatcher watcher) {
    return on_main([&]() -> Status {
        // Starting a watch needs a facility. Stopping one, with an empty watcher, succeeds even
        // without one.
        if ((app_ == nullptr || !shortcuts_) && watcher) return fail(stopped_text);
        return shortcuts_ ? shortcuts_->watch(std::move(watcher)) : Status{};
    });
}

// ---- clipboard, browser, files ---------------------------------------------

bool GtkShell::window_focused() const {
    // True when any of the program's windows is the active one.
    for (const auto& [label, window] : windows_) {
        if (gtk_window_is_active(window->window)) return true;
    }
    return false;
}

Status GtkShell::set_clipboard_text(const std::string& text) {
    return on_main([&]() -> Status {
        if (app_ == nullptr) return fail(stopped_text);
        // The desktop's answer, when it gives one, is final. Only nullopt falls through to GTK's
        // clipboard.
        if (auto handed = desktop_->hand_over_text(text, window_focused())) return *handed;
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                               static_cast<gint>(text.size()));
        return {};
    });
}

Status GtkShell::set_clipboard_image(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
    // 1u << 15 is 32768.
    if (width == 0 || height == 0 || width > 1u << 15 || height > 1u << 15) {
        return fail("a clipboard picture needs a size between 1 and 32768 pixels a side");
    }
    // Widening to size_t before multiplying keeps 32768 x 32768 x 4 = 4294967296 from wrapping in
    // 32 bits.
    if (rgba.size() != std::size_t{width} * height * 4) {
        return fail("the picture's pixels do not match its size of " + std::to_string(width) + " x " +
                    std::to_string(height));
    }
    return on_main([&]() -> Status {
        if (app_ == nullptr) return fail(stopped_text);
        // g_bytes_new copies rgba, so the pixbuf does not point into the caller's buffer.
        GBytes* pixels = g_bytes_new(rgba.data(), rgba.size());
        GdkPixbuf* picture = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                                       static_cast<int>(height), static_cast<int>(width * 4));
        g_bytes_unref(pixels);
        if (auto handed = desktop_->hand_over_image(picture, window_focused())) {
            g_object_unref(picture);
            return *handed;
        }
        gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), picture);
        g_object_unref(picture);
        return {};
    });
}

Status GtkShell::open_url(const std::string& url) {
    return on_main([&]() -> Status {
        GAppLaunchContext* launch = nullptr;
        // The launch context is tied to the default display when one exists; otherwise none is
        // passed.
        if (GdkDisplay* display = gdk_display_get_default()) {
            launch = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
        }
        GError* error = nullptr;
        const bool opened = g_app_info_launch_default_for_uri(url.c_str(), launch, &error);
        if (launch != nullptr) g_object_unref(launch);
        if (!opened) return fail(take_message(error));
        return {};
    });
}

Result<std::filesystem::path> GtkShell::data_dir() {
    // An unset or empty HOME falls back to GLib's home directory.
    const char* home = g_getenv("HOME");
    if (home == nullptr || home[0] == '\0') home = g_get_home_dir();  // the password database's entry
    return resolve_data_dir(g_getenv("XDG_DATA_HOME"), home);
}

// ---- pointer and monitors --------------------------------------------------

Result<Point> GtkShell::cursor_position() {
    return on_main([&]() -> Result<Point> {
        if (desktop_ == nullptr) return fail("the pointer's position is not known");
        return desktop_->pointer_position();
    });
}

Result<std::optional<Monitor>> GtkShell::monitor_at(Point physical) {
    return on_main([&]() -> Result<std::optional<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return fail("no display");
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            const Monitor monitor = monitor_of(gdk_display_get_monitor(display, i));
            // Half-open bounds: on a monitor at x 0 that is 1920 wide, x 1920 belongs to the next
            // one. The sums are done in double, so x plus width cannot overflow an int.
            if (physical.x >= monitor.x && physical.y >= monitor.y &&
                physical.x < static_cast<double>(monitor.x) + monitor.width &&
                physical.y < static_cast<double>(monitor.y) + monitor.height) {
                return std::optional<Monitor>(monitor);
            }
        }
        return std::optional<Monitor>{};
    });
}

Result<std::optional<Monitor>> GtkShell::primary_monitor() {
    return on_main([&]() -> Result<std::optional<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return fail("no display");
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        // X servers without a chosen primary output (Xvfb, some RandR setups):
        // the first monitor stands in, as GDK advises.
        if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
        if (primary == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>(monitor_of(primary));
    });
}

Result<std::optional<Monitor>> GtkShell::window_monitor(const std::string& label) {
    return on_main([&]() -> Result<std::optional<Monitor>> {
        WebWindow* window = find(label);
        if (window == nullptr) return fail("no window labelled " + label);
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window->window));
        // A window not yet realized or not mapped has no monitor. The result is empty, not an
        // error.
        if (native == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window->window))) return std::optional<Monitor>{};
        // On Wayland, the output the compositor showed the surface on; on
        // X11, the monitor that holds most of the window.
        GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(native), native);
        if (monitor == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>(monitor_of(monitor));
    });
}

}  // namespace ruvo::platform::gtk
