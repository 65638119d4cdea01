#include "platform/gtk/web_window.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gtk/bridge_script.h"
#include "platform/gtk/page_server.h"

namespace ruvo::platform::gtk {

namespace {

// To the nearest whole point, halves upwards; a cast alone would move every
// negative position (left of or above the main monitor) one point right.
int points(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// Kept on the GtkWindow as object data, so that they live and die with it.
constexpr const char* backdrop_area_key = "ruvo-backdrop-area";  // GdkRectangle: where a see-through window sits
constexpr const char* backdrop_key = "ruvo-backdrop";            // cairo surface: the screen under it
constexpr const char* pending_show_key = "ruvo-show-when-loaded";  // PendingShow
constexpr const char* page_colour_key = "ruvo-page-colour";      // GdkRGBA: the page's own background
constexpr const char* keyboard_grab_key = "ruvo-keyboard-grab";  // non-null while the window holds the keyboard
constexpr const char* desktop_key = "ruvo-desktop";              // Desktop: the desktop the window lives on

enum PendingShow : int { NotPending = 0, Show = 1, ShowFocused = 2 };

PendingShow pending_show(GtkWindow* window) {
    return static_cast<PendingShow>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), pending_show_key)));
}

void set_pending_show(GtkWindow* window, PendingShow pending) {
    g_object_set_data(G_OBJECT(window), pending_show_key, GINT_TO_POINTER(pending));
}

Desktop& desktop_of(GtkWindow* window) {
    return *static_cast<Desktop*>(g_object_get_data(G_OBJECT(window), desktop_key));
}

void destroy_surface(gpointer surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

// Where the desktop would not show through a see-through window, the picture
// of the screen under it, taken just before it shows, stands in for it.
void prepare_backdrop(GtkWindow* window) {
    const auto* area = static_cast<const GdkRectangle*>(g_object_get_data(G_OBJECT(window), backdrop_area_key));
    if (area == nullptr) return;
    cairo_surface_t* backdrop = desktop_of(window).see_through_backdrop(*area);
    g_object_set_data_full(G_OBJECT(window), backdrop_key, backdrop, backdrop != nullptr ? destroy_surface : nullptr);
}

// Runs after the web view has drawn: the picture goes behind the page, where
// the page is clear or partly clear. (Some of WebKit's renderers copy their
// pixels over whatever lies under them, so a picture painted first is lost.)
gboolean on_draw_backdrop(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* backdrop = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(widget), backdrop_key));
    if (backdrop != nullptr) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
        cairo_set_source_surface(cr, backdrop, 0, 0);
        // Its edge goes on where the window is larger (a one-colour picture
        // of a single pixel covers it all).
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return FALSE;
}

// The picture a window's caller took of the screen under it (a PNG), to
// paint over the window's `width` x `height` points: a picture with more
// pixels than points (a scaled desktop) is painted at that scale. Null when it
// does not decode.
cairo_surface_t* given_backdrop(const Bytes& png, int width, int height) {
    struct Reader {
        const Bytes& bytes;
        std::size_t at = 0;
    } reader{png};
    cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->bytes.begin() + static_cast<std::ptrdiff_t>(r->at), length, data);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS || width <= 0 || height <= 0) {
        cairo_surface_destroy(picture);
        return nullptr;
    }
    cairo_surface_set_device_scale(picture, static_cast<double>(cairo_image_surface_get_width(picture)) / width,
                                   static_cast<double>(cairo_image_surface_get_height(picture)) / height);
    return picture;
}

// Shows the window if hidden, raises it and asks for the keyboard focus.
void present_now(GtkWindow* window) {
    // The native window exists before it maps, so that the desktop can
    // prepare it (an X11 desktop reads the server's time from it).
    gtk_widget_realize(GTK_WIDGET(window));
    desktop_of(window).present(window);
}

void show_now(GtkWindow* window, bool focus) {
    set_pending_show(window, NotPending);
    prepare_backdrop(window);
    if (focus) {
        present_now(window);
    } else {
        gtk_widget_show(GTK_WIDGET(window));
    }
}

// A focused overlay holds the keyboard for as long as it is mapped, where the
// desktop lets it.
gboolean on_map_grab_keyboard(GtkWidget* widget, GdkEvent*, gpointer) {
    const bool grabbed = desktop_of(GTK_WINDOW(widget)).grab_keyboard(widget);
    g_object_set_data(G_OBJECT(widget), keyboard_grab_key, GINT_TO_POINTER(grabbed ? 1 : 0));
    return FALSE;
}

// Hiding or destroying the window ends its grab (and only its own).
void on_unmap_release_keyboard(GtkWidget* widget, gpointer) {
    if (g_object_get_data(G_OBJECT(widget), keyboard_grab_key) == nullptr) return;
    g_object_set_data(G_OBJECT(widget), keyboard_grab_key, nullptr);
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget))) gdk_seat_ungrab(seat);
}

// Until the web view's first frame arrives (a moment after the window maps)
// a borderless window shows its page's own background colour, not the
// theme's light window colour.
gboolean on_draw_page_colour(GtkWidget* widget, cairo_t* cr, gpointer) {
    if (const auto* colour = static_cast<const GdkRGBA*>(g_object_get_data(G_OBJECT(widget), page_colour_key))) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        gdk_cairo_set_source_rgba(cr, colour);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return FALSE;
}

// The colour the page paints everywhere: its root element's background or,
// where that is clear, its body's.
constexpr const char* page_colour_script =
    "(() => { const clear = 'rgba(0, 0, 0, 0)';"
    " const root = getComputedStyle(document.documentElement).backgroundColor;"
    " if (root !== clear || !document.body) return root;"
    " return getComputedStyle(document.body).backgroundColor; })()";

void on_page_colour(GObject* view, GAsyncResult* result, gpointer data) {
    auto* window = GTK_WINDOW(data);  // held for this call
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value != nullptr && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        GdkRGBA colour;
        // Only an opaque colour: the web view may draw over it, and a partly
        // clear page would then be darkened twice.
        if (gdk_rgba_parse(&colour, text) && colour.alpha >= 1.0) {
            g_object_set_data_full(G_OBJECT(window), page_colour_key, gdk_rgba_copy(&colour),
                                   reinterpret_cast<GDestroyNotify>(gdk_rgba_free));
        }
        g_free(text);
    }
    if (value != nullptr) g_object_unref(value);
    // A window destroyed or hidden meanwhile waits for nothing any more.
    const PendingShow pending = pending_show(window);
    if (pending != NotPending) show_now(window, pending == ShowFocused);
    g_object_unref(window);
}

// A window waits for its page, so that it never shows as an empty box first
// (a framed one too: on a busy computer the editor's page takes seconds). A
// page that fails to load finishes too, and the window shows.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = GTK_WINDOW(data);
    if (event != WEBKIT_LOAD_FINISHED || pending_show(window) == NotPending) return;
    webkit_web_view_evaluate_javascript(view, page_colour_script, -1, nullptr, nullptr, nullptr, on_page_colour,
                                        g_object_ref(window));
}

// The program's windows are not browser tabs: WebKit's own menu (Back,
// Reload, Inspect…) never shows; a page may still handle the right click.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    return window->on_event(*window, WindowEvent::CloseRequested) ? TRUE : FALSE;
}

void on_destroy(GtkWidget* widget, gpointer data) {
    // A page that finishes loading after this must not show the window again.
    set_pending_show(GTK_WINDOW(widget), NotPending);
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
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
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
    if (pending_show(window) != NotPending) {
        set_pending_show(window, ShowFocused);  // once the page has loaded
        return;
    }
    present_now(window);
}

void show_window(GtkWindow* window) {
    if (pending_show(window) == NotPending) show_now(window, false);
}

void hide_window(GtkWindow* window) {
    set_pending_show(window, NotPending);
    gtk_widget_hide(GTK_WIDGET(window));
}

Result<std::unique_ptr<WebWindow>> open_web_window(const WindowOptions& options, GtkApplication* app,
                                                   WebKitWebContext* context, Desktop& desktop,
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
    g_object_set_data(G_OBJECT(widget), desktop_key, &desktop);
    if (app != nullptr) gtk_window_set_application(window, app);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_role(window, options.label.c_str());

    if (options.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(widget);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
        gtk_widget_set_app_paintable(widget, TRUE);
        cairo_surface_t* given = options.backdrop.empty()
                                     ? nullptr
                                     : given_backdrop(options.backdrop, points(options.width), points(options.height));
        if (given != nullptr) {
            // The caller's picture stays for the window's life; the desktop is
            // not asked for another.
            g_object_set_data_full(G_OBJECT(widget), backdrop_key, given, destroy_surface);
        } else if (options.x && options.y) {
            auto* area = g_new(GdkRectangle, 1);
            *area = GdkRectangle{points(*options.x), points(*options.y), points(options.width), points(options.height)};
            g_object_set_data_full(G_OBJECT(widget), backdrop_area_key, area, g_free);
        }
        g_signal_connect_after(widget, "draw", G_CALLBACK(on_draw_backdrop), nullptr);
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

    gtk_container_add(GTK_CONTAINER(widget), view);
    gtk_widget_show(view);

    if (options.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (options.x && options.y) {
        const GdkRectangle area{points(*options.x), points(*options.y), points(options.width), points(options.height)};
        const bool overlay = options.always_on_top && !options.decorations;
        if (!overlay || !desktop.place_overlay(window, area, options.focused)) gtk_window_move(window, area.x, area.y);
    }
    if (options.always_on_top) gtk_window_set_keep_above(window, TRUE);
    if (options.all_workspaces) gtk_window_stick(window);
    if (!options.focused) gtk_window_set_focus_on_map(window, FALSE);
    // A first click on an inactive window reaches the page on X11 anyway, so
    // accept_first_mouse needs nothing here.

    if (options.focused) gtk_widget_grab_focus(view);

    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), web.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), web.get());

    if (!options.decorations) {
        gtk_widget_set_app_paintable(widget, TRUE);
        g_signal_connect(widget, "draw", G_CALLBACK(on_draw_page_colour), nullptr);
    }
    if (options.focused && options.always_on_top && !options.decorations) {
        g_signal_connect(widget, "map-event", G_CALLBACK(on_map_grab_keyboard), nullptr);
        g_signal_connect(widget, "unmap", G_CALLBACK(on_unmap_release_keyboard), nullptr);
    }
    if (options.visible) {
        set_pending_show(window, options.focused ? ShowFocused : Show);
        g_signal_connect(web->view, "load-changed", G_CALLBACK(on_load_changed), window);
    }
    webkit_web_view_load_uri(web->view, address->c_str());
    return web;
}

}  // namespace ruvo::platform::gtk
