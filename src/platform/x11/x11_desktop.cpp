#include "platform/x11/x11_desktop.h"

#include "platform/x11/x11_includes.h"

#include "platform/x11/probe/xwayland_probe.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ruvo::platform::gtk {

namespace {

// GDK's X11 display, or null when there is none.
GdkDisplay* x11_display() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

// A property of CARDINAL/WINDOW items (32-bit values, delivered as longs).
std::vector<unsigned long> long_property(GdkDisplay* display, Window window, const char* name, Atom type) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, name);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    gdk_x11_display_error_trap_push(display);
    const int status = XGetWindowProperty(x, window, property, 0, 1 << 16, False, type, &actual_type, &format,
                                          &count, &after, &data);
    const gint error = gdk_x11_display_error_trap_pop(display);
    if (status == Success && error == 0 && data != nullptr && actual_type == type && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::optional<std::int64_t> pid_of(GdkDisplay* display, Window window) {
    auto pid = long_property(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (pid.empty() || pid[0] == 0) return std::nullopt;
    return static_cast<std::int64_t>(pid[0]);
}

}  // namespace

bool X11Screen::preflight_access() {
    // X11 asks no permission: the screen can be read while the display
    // answers. Once it has, that holds for the program's life (GDK ends the
    // program when its X connection breaks), so later captures skip the round
    // trip through the main thread on their way to the screenshot tool.
    if (display_answered_.load(std::memory_order_acquire)) return true;
    bool answers = false;
    queue_.call([&] {
        GdkDisplay* display = x11_display();
        if (display == nullptr) return;
        gdk_x11_display_error_trap_push(display);
        XSync(GDK_DISPLAY_XDISPLAY(display), False);
        answers = gdk_x11_display_error_trap_pop(display) == 0;
    });
    if (answers) display_answered_.store(true, std::memory_order_release);
    return answers;
}

std::optional<std::int64_t> X11FrontApp::frontmost_pid() {
    std::optional<std::int64_t> pid;
    queue_.call([&] {
        GdkDisplay* display = x11_display();
        if (display == nullptr) return;
        const Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
        auto active = long_property(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (active.empty() || active[0] == None) return;
        // Some window managers leave a hidden window there: only a window they
        // still manage counts as in front.
        const auto clients = long_property(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
        if (!clients.empty() && std::find(clients.begin(), clients.end(), active[0]) == clients.end()) return;
        pid = pid_of(display, static_cast<Window>(active[0]));
    });
    return pid;
}

void X11FrontApp::activate(std::int64_t pid) {
    queue_.call([&] {
        GdkDisplay* display = x11_display();
        if (display == nullptr) return;
        Display* x = GDK_DISPLAY_XDISPLAY(display);
        const Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
        // Bottom to top: the last match is the process's topmost window.
        auto clients = long_property(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        if (clients.empty()) clients = long_property(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
        Window target = None;
        for (const unsigned long client : clients) {
            if (pid_of(display, static_cast<Window>(client)) == pid) target = static_cast<Window>(client);
        }
        if (target == None) return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey
        event.xclient.data.l[1] = CurrentTime;
        gdk_x11_display_error_trap_push(display);
        XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x);
        gdk_x11_display_error_trap_pop_ignored(display);
    });
}

bool compositing_manager_running() {
    GdkDisplay* display = x11_display();
    if (display == nullptr) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
    return XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

bool x_server_is_xwayland() {
    GdkDisplay* display = x11_display();
    return display != nullptr && x11::is_xwayland(GDK_DISPLAY_XDISPLAY(display));
}

cairo_surface_t* grab_screen_area(const GdkRectangle& area) {
    if (x11_display() == nullptr || area.width <= 0 || area.height <= 0) return nullptr;
    GdkWindow* root = gdk_get_default_root_window();
    // In the root window's pixels (scale times the points), painted back at
    // that scale.
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height);
    if (picture == nullptr) return nullptr;
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(picture, gdk_window_get_scale_factor(root), nullptr);
    g_object_unref(picture);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

}  // namespace ruvo::platform::gtk
