/*
 * Puts data on a Wayland clipboard by running wl-copy with the data on its standard input. It
 * waits on a private main context until the program has taken the clipboard or a timer cancels the
 * exchange, then turns the outcome into a Status. copy_with_wl_copy finds wl-copy on the path and
 * applies a fixed limit. hand_over_to_wayland tries it first and falls back to GTK's own clipboard
 * only when a window has the focus. The text and picture entry points just supply bytes and a MIME
 * type, the picture encoded as PNG.
 */
#include "platform/wayland/wayland_clipboard.h"

#include <gio/gio.h>

#include "platform/gtk/gerror_text.h"

namespace ruvo::platform::gtk {

namespace {

// Five seconds, the limit copy_with_wl_copy gives; copy_with_program itself takes its limit from
// the caller.
constexpr unsigned wl_copy_timeout_ms = 5000;

// Shared by the wait loop and both callbacks. It lives on copy_with_program's stack, which is
// sound only because the loop does not return before finished is set.
struct Exchange {
    GCancellable* cancel = nullptr;
    bool finished = false;
    bool timed_out = false;
    GError* error = nullptr;
};

void on_communicated(GObject* child, GAsyncResult* result, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    // Standard output and error are silenced, so there is nothing to collect. finished is set on
    // every completion, a cancelled one included, which ends the wait loop.
    g_subprocess_communicate_finish(G_SUBPROCESS(child), result, nullptr, nullptr, &exchange->error);
    exchange->finished = true;
}

// Cancelling makes the communication complete with an error, so on_communicated still runs and the
// loop ends. The timer fires once.
gboolean on_timeout(gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    exchange->timed_out = true;
    g_cancellable_cancel(exchange->cancel);
    return G_SOURCE_REMOVE;
}

// Only for messages, for example "/usr/bin/wl-copy" gives "wl-copy".
std::string name_of(const std::string& program) {
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace

Status copy_with_program(const std::string& program, const std::string& mime_type,
                         std::span<const unsigned char> data, unsigned timeout_ms,
                         const std::string& wayland_display) {
    const std::string name = name_of(program);
    // The data goes on standard input, never on the command line. Standard
    // output and error go nowhere: the process that stays to serve the
    // clipboard keeps them open, and a pipe would never end.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    if (!wayland_display.empty()) g_subprocess_launcher_setenv(launcher, "WAYLAND_DISPLAY", wayland_display.c_str(), TRUE);
    const char* argv[] = {program.c_str(), "--type", mime_type.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (child == nullptr) return fail("could not start " + name + ": " + take_message(error));

    // A context of its own, so that waiting here runs none of the program's
    // other tasks, on the main thread or elsewhere.
    GMainContext* context = g_main_context_new();
    // Made the thread default so that the communicate callback is dispatched on this context, the
    // only one the loop below iterates.
    g_main_context_push_thread_default(context);
    Exchange exchange;
    exchange.cancel = g_cancellable_new();
    GBytes* input = g_bytes_new(data.data(), data.size());
    g_subprocess_communicate_async(child, input, exchange.cancel, on_communicated, &exchange);
    g_bytes_unref(input);
    GSource* timer = g_timeout_source_new(timeout_ms);
    g_source_set_callback(timer, on_timeout, &exchange, nullptr);
    g_source_attach(timer, context);
    while (!exchange.finished) g_main_context_iteration(context, TRUE);
    // The timer holds a pointer to exchange, so it must be gone before exchange leaves scope,
    // whether or not it fired.
    g_source_destroy(timer);
    g_source_unref(timer);

    Status status;
    // Checked first, because a timed-out exchange also carries the cancellation error.
    // Communication ends only once wl-copy's own process has exited, so the exit checks below are
    // valid.
    if (exchange.timed_out) {
        g_subprocess_force_exit(child);
        status = fail(name + " did not take the clipboard in time");
    } else if (exchange.error != nullptr) {
        status = fail(name + " failed: " + exchange.error->message);
    } else if (!g_subprocess_get_if_exited(child)) {
        status = fail(name + " ended by signal " + std::to_string(g_subprocess_get_term_sig(child)));
    } else if (const int code = g_subprocess_get_exit_status(child); code != 0) {
        status = fail(name + " could not take the clipboard (exit status " + std::to_string(code) + ")");
    }
    if (exchange.error != nullptr) g_error_free(exchange.error);
    g_object_unref(exchange.cancel);
    g_object_unref(child);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return status;
}

std::optional<Status> copy_with_wl_copy(const std::string& mime_type, std::span<const unsigned char> data,
                                        const std::string& wayland_display) {
    gchar* path = g_find_program_in_path("wl-copy");
    if (path == nullptr) return std::nullopt;
    const std::string program = path;
    g_free(path);
    return copy_with_program(program, mime_type, data, wl_copy_timeout_ms, wayland_display);
}

namespace {

std::optional<Status> hand_over_to_wayland(const std::string& wayland_display, const std::string& mime_type,
                                           std::span<const unsigned char> data, bool window_focused) {
    // No value means wl-copy is missing. A Status, including a failure, is returned as it is, with
    // no fallback.
    if (auto copied = copy_with_wl_copy(mime_type, data, wayland_display)) return copied;
    // Without wl-copy, GTK's own clipboard: the compositor takes it only
    // from the window that has the focus.
    if (window_focused) return std::nullopt;
    return fail("the clipboard needs wl-copy (wl-clipboard) while no window of the program has the focus");
}

}  // namespace

std::optional<Status> hand_over_text_to_wayland(const std::string& wayland_display, const std::string& text,
                                                bool window_focused) {
    // The bytes of the text, without a terminating NUL.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return hand_over_to_wayland(wayland_display, "text/plain;charset=utf-8", {bytes, text.size()}, window_focused);
}

std::optional<Status> hand_over_image_to_wayland(const std::string& wayland_display, GdkPixbuf* picture,
                                                 bool window_focused) {
    // Handed on as PNG, the form pasting applications ask for first.
    gchar* png = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // Compression level 1 trades a larger buffer for quicker encoding.
    if (!gdk_pixbuf_save_to_buffer(picture, &png, &size, "png", &error, "compression", "1", nullptr)) {
        return fail("could not encode the picture: " + take_message(error));
    }
    auto copied = hand_over_to_wayland(wayland_display, "image/png", {reinterpret_cast<const unsigned char*>(png), size},
                                       window_focused);
    // Freed only after the hand-over returns, because until then the span still points into this
    // buffer.
    g_free(png);
    return copied;
}

}  // namespace ruvo::platform::gtk
