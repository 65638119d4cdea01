// startup-probe floor|shell: one window whose page, on its first script, calls
// back into the process; the process then prints "ready" on standard output
// and idles until killed.
//   floor: the least a WebKitGTK program does (one web view, one scheme, a
//          tiny page): the floor that no shell built on WebKitGTK goes below.
//   shell: the program's own DesktopShell with its carried pages, opening
//          index.html as the program does; the page's first command counts.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/loader/desktop_shell.h"

namespace {

void ready() {
    static bool said = false;
    if (said) return;
    said = true;
    std::printf("ready\n");
    std::fflush(stdout);
}

constexpr const char* floor_page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><script>"
    "fetch('bench://localhost/ready', {method: 'POST', body: '{}'});"
    "</script></head><body>floor</body></html>";

void on_floor_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string body = path == "/ready" ? "null" : floor_page;
    if (path == "/ready") ready();
    GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()),
                                     path == "/ready" ? "application/json" : "text/html");
    g_object_unref(stream);
}

int run_floor() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bench", on_floor_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bench");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_main();
    return 0;
}

int run_shell() {
    using namespace ruvo::platform;
    gtk::DesktopShell shell;
    ShellHooks hooks;
    hooks.main_window.label = "main";
    hooks.main_window.page = "index.html";
    hooks.main_window.title = "Davodo Ruvo";
    hooks.main_window.width = 400;
    hooks.main_window.height = 600;
    hooks.main_window.min_width = 360;
    hooks.main_window.min_height = 440;
    hooks.setup = [] { return ruvo::Status{}; };
    hooks.on_command = [](Call call) {
        ready();
        call.respond(Answer::reject("the bench answers no commands"));
        return true;
    };
    auto code = shell.run(std::move(hooks));
    if (!code) {
        std::fprintf(stderr, "startup-probe: %s\n", code.error().c_str());
        return 1;
    }
    return *code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "floor") == 0) return run_floor();
    if (argc == 2 && std::strcmp(argv[1], "shell") == 0) return run_shell();
    std::fprintf(stderr, "usage: startup-probe floor|shell\n");
    return 2;
}
