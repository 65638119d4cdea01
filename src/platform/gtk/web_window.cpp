#include "platform/gtk/web_window.h"

#include "platform/gtk/x11_includes.h"

#include <algorithm>
#include <memory>

#include "platform/gtk/bridge_script.h"
#include "platform/gtk/page_server.h"

namespace ruvo::platform::gtk {

namespace {

int points(double value) { return static_cast<int>(value + 0.5); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    return window->on_event(*window, WindowEvent::CloseRequested) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    // The owner drops the WebWindow here; nothing of it may be used afterwards.
    window->on_event(*window, WindowEvent::Destroyed);
}

// Only the program's own pages may be shown; links elsewhere and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (is_own_page(webkit_uri_request_get_uri(request))) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;  // responses: WebKit's own handling
    }
}

WebKitWebView* new_web_view(WebKitWebContext* context, const std::string& label) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string source = bridge_script(label);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    return view;
}

// The page address: one of the program's pages, with an optional query.
Result<std::string> page_address(const std::string& page) {
    std::string path = page;
    while (path.starts_with('/')) path.erase(0, 1);
    if (path.empty() || path.find("://") != std::string::npos || path.find("..") != std::string::npos) {
        return fail("not one of the program's pages: " + page);
    }
    return std::string(page_origin) + path;
}

}  // namespace

bool is_valid_label(const std::string& label) {
    return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

void present_window(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // A real timestamp lets the window manager's focus-stealing rules pass the request.
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk_window));
    } else {
        gtk_window_present(window);
    }
}

Result<std::unique_ptr<WebWindow>> open_web_window(const WindowOptions& options, GtkApplication* app,
                                                   WebKitWebContext* context,
                                                   std::function<bool(WebWindow&, WindowEvent)> on_event) {
    if (!is_valid_label(options.label)) return fail("a window label is one lower-case word, not \"" + options.label + "\"");
    auto address = page_address(options.page);
    if (!address) return fail(address.error());
    if (options.width <= 0 || options.height <= 0) return fail("a window needs a positive size");

    auto web = std::make_unique<WebWindow>();
    web->label = options.label;
    web->on_event = std::move(on_event);

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(widget);
    web->window = window;
    if (app != nullptr) gtk_window_set_application(window, app);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_role(window, options.label.c_str());

    if (options.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(widget);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
    // Without decorations the window manager draws no frame and, on X11, no
    // shadow of ours either; with them the shadow is the window manager's.

    web->view = new_web_view(context, options.label);
    GtkWidget* view = GTK_WIDGET(web->view);
    if (options.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web->view, &clear);
    }

    // Inner size: the web view fills the window, so its size is the inner size.
    if (options.resizable) {
        gtk_window_set_default_size(window, points(options.width), points(options.height));
        if (options.min_width || options.min_height) {
            gtk_widget_set_size_request(view, options.min_width ? points(*options.min_width) : 1,
                                        options.min_height ? points(*options.min_height) : 1);
        }
    } else {
        gtk_widget_set_size_request(view, points(options.width), points(options.height));
        gtk_window_set_resizable(window, FALSE);
    }

    if (options.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (options.x && options.y) {
        gtk_window_move(window, points(*options.x), points(*options.y));
    }
    if (options.always_on_top) gtk_window_set_keep_above(window, TRUE);
    if (options.all_workspaces) gtk_window_stick(window);
    if (!options.focused) gtk_window_set_focus_on_map(window, FALSE);
    // A first click on an inactive window reaches the page on X11 anyway, so
    // accept_first_mouse needs nothing here.

    gtk_container_add(GTK_CONTAINER(widget), view);
    gtk_widget_show(view);
    if (options.focused) gtk_widget_grab_focus(view);

    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), web.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), web.get());

    webkit_web_view_load_uri(web->view, address->c_str());
    if (options.visible) {
        gtk_widget_show(widget);
        if (options.focused) present_window(window);
    }
    return web;
}

}  // namespace ruvo::platform::gtk
