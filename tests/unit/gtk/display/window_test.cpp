// Windows by label on the real backend: their options as the X server and
// window manager see them, close requests, destruction, and requests from
// other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/x11/x11_includes.h"
#include "shell_fixture.h"

namespace ruvo::platform::gtk {
namespace {

using testing::page_window;
using testing::pump_for;
using testing::pump_until;
using testing::run_command;
using testing::run_shell;

// The atoms of the window manager's _NET_WM_STATE for a window, by name.
std::vector<std::string> net_wm_state(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    // A window not yet realized has no native window and so no property to read; returning no
    // states makes has_state false, so a pump_until polling for a state keeps waiting instead of
    // failing.
    if (native == nullptr) return {};
    GdkDisplay* display = gdk_window_get_display(native);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // The read runs inside a GDK error trap, and the trap is then popped with any X error ignored;
    // data then stays null and the result is an empty list.
    gdk_x11_display_error_trap_push(display);
    // The length is counted in 32-bit units, so at most 64 atoms are read; the property is not
    // deleted, and any atoms past 64 are left in `after` and not listed.
    XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(native),
                       gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                       &type, &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        // With format 32, count is the number of Atom items; each is turned back into its name
        // through GDK's atom table, so the result can be searched by string.
        for (unsigned long i = 0; i < count; ++i) names.push_back(gdk_x11_get_xatom_name_for_display(display, atoms[i]));
        XFree(data);
    }
    return names;
}

// Each call reads the property from the server again, so polling it inside pump_until sees changes
// the window manager makes later.
bool has_state(GtkWindow* window, const char* state) {
    const auto states = net_wm_state(window);
    return std::find(states.begin(), states.end(), state) != states.end();
}

// A CARDINAL property of a window as 32-bit values.
std::vector<std::uint32_t> cardinals(GtkWindow* window, const char* name) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    GdkDisplay* display = gdk_window_get_display(native);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::uint32_t> values;
    gdk_x11_display_error_trap_push(display);
    // 1 << 20 units is far more than the icon needs (2 + 32 * 32 = 1026 values), so the whole
    // property comes back in one read; a property that is absent yields no items and an empty
    // vector.
    XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(native),
                       gdk_x11_get_xatom_by_name_for_display(display, name), 0, 1 << 20, False, XA_CARDINAL, &type,
                       &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (data != nullptr) {
        // Xlib hands 32-bit items over as (sign-extended) longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // On a 64-bit Xlib the value 0xffffffff arrives as a long with all 64 bits set; the cast
        // keeps the low 32 bits, giving back 0xffffffff for the comparison in on_all_workspaces.
        for (unsigned long i = 0; i < count; ++i) values.push_back(static_cast<std::uint32_t>(items[i]));
        XFree(data);
    }
    return values;
}

// On every workspace: the sticky state, or (openbox) the desktop "all".
bool on_all_workspaces(GtkWindow* window) {
    if (has_state(window, "_NET_WM_STATE_STICKY")) return true;
    // The desktop property must hold exactly one value equal to 0xffffffff; a window placed on
    // desktop 0 reads {0} and does not count.
    return cardinals(window, "_NET_WM_DESKTOP") == std::vector<std::uint32_t>{0xffffffffu};
}

// The inner size as the X server has it (the client window's geometry).
std::pair<int, int> x_size(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    // The size of the client window alone, without any frame the window manager draws, so it
    // matches the width and height set in the options.
    return {gdk_window_get_width(native), gdk_window_get_height(native)};
}

TEST(Windows, MainWindowHasItsTitleSizeAndMinimumSize) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html");
    hooks.main_window.width = 400;
    hooks.main_window.height = 600;
    hooks.main_window.min_width = 360;
    hooks.main_window.min_height = 440;
    run_shell(shell, std::move(hooks), [&] {
        GtkWindow* main = shell.native_window("main");
        ASSERT_NE(main, nullptr);
        // Waits for a real size as well as the map, since right after mapping the width can still
        // read as 1.
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main)) && x_size(main).first > 1; }));
        EXPECT_STREQ(gtk_window_get_title(main), "Davodo Ruvo");
        EXPECT_TRUE(gtk_window_get_decorated(main));
        EXPECT_TRUE(gtk_window_get_resizable(main));
        EXPECT_EQ(x_size(main), std::make_pair(400, 600));
        // The program icon, as the window manager reads it: width, height, ARGB pixels.
        const auto icon = cardinals(main, "_NET_WM_ICON");
        // Two header values (width and height) plus 32 * 32 = 1024 pixels makes 1026 items.
        ASSERT_EQ(icon.size(), 2u + 32 * 32);
        EXPECT_EQ(icon[0], 32u);
        EXPECT_EQ(icon[1], 32u);
        // Alpha is the top byte of an ARGB value: index 2 is pixel (0, 0), and 2 + 16 * 32 + 16 =
        // 530 is pixel (16, 16), row 16, column 16.
        EXPECT_EQ(icon[2] >> 24, 0u);                  // a transparent corner
        EXPECT_EQ(icon[2 + 16 * 32 + 16] >> 24, 255u);  // an opaque middle

        // The minimum of 360x440 from the options bounds the shrink, so the window settles at that
        // size rather than at 100x100.
        gtk_window_resize(main, 100, 100);  // below the minimum
        EXPECT_TRUE(pump_until([&] { return x_size(main) == std::make_pair(360, 440); }))
            << "waited for the window to stop at its minimum size; it is " << x_size(main).first << "x"
            << x_size(main).second;
        // A size above the minimum is honoured exactly, showing the window stays resizable after
        // meeting its limit.
        gtk_window_resize(main, 700, 500);
        ASSERT_TRUE(pump_until([&] { return x_size(main) == std::make_pair(700, 500); }));
    });
}

TEST(Windows, OverlayOptionsReachTheWindowManager) {
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        WindowOptions overlay = testing::overlay_window("select", "test/blank.html", 100, 50, 300, 200);
        overlay.transparent = true;
        ASSERT_TRUE(shell.build_window(overlay).ok());
        GtkWindow* window = shell.native_window("select");
        ASSERT_NE(window, nullptr);
        // The window manager sets _NET_WM_STATE after the window is mapped, so both states are
        // waited for rather than read once.
        ASSERT_TRUE(pump_until([&] { return has_state(window, "_NET_WM_STATE_ABOVE") && on_all_workspaces(window); }));
        // Skip-taskbar is not set for a newly built overlay; raise_overlay adds it below, along
        // with skip-pager.
        EXPECT_FALSE(has_state(window, "_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_FALSE(gtk_window_get_decorated(window));
        EXPECT_FALSE(gtk_window_get_resizable(window));
        EXPECT_EQ(x_size(window), std::make_pair(300, 200));
        int x = 0, y = 0;
        // The origin is polled because the window manager may move the window after mapping; the
        // result of the wait is not asserted, and the next line reports the last origin read.
        pump_until([&] {
            gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
            return x == 100 && y == 50;
        });
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 50));
        // A transparent window must use the screen's RGBA visual so the page's alpha reaches the
        // screen.
        EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(window)),
                  gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))));

        ASSERT_TRUE(shell.raise_overlay("select").ok());
        ASSERT_TRUE(pump_until([&] {
            return has_state(window, "_NET_WM_STATE_SKIP_TASKBAR") && has_state(window, "_NET_WM_STATE_SKIP_PAGER");
        }));
        EXPECT_TRUE(has_state(window, "_NET_WM_STATE_ABOVE"));
        EXPECT_TRUE(on_all_workspaces(window));

        // A window built hidden exists but is not shown until asked.
        ASSERT_TRUE(shell.build_window(page_window("editor", "test/blank.html", /*visible=*/false)).ok());
        GtkWindow* hidden = shell.native_window("editor");
        ASSERT_NE(hidden, nullptr);
        // show_window changes visibility at once, with no loop pumping, unlike mapping, which is
        // waited for elsewhere.
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(hidden)));
        ASSERT_TRUE(shell.show_window("editor").ok());
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(hidden)));
    });
}

TEST(Windows, CloseRequestsAskTheHandlerAndDestructionIsReported) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::pair<std::string, WindowEvent>> events;
    ShellHooks hooks;
    // Events for every window go through this one handler and are stored in arrival order, which
    // the final comparison depends on.
    hooks.on_window_event = [&](const std::string& label, WindowEvent event) {
        events.emplace_back(label, event);
        return label == "main";  // main stays; others close
    };
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(shell.build_window(page_window("editor", "test/blank.html")).ok());
        ASSERT_TRUE(shell.build_window(page_window("recording", "test/blank.html")).ok());
        // Only a window on the screen can be asked to close; each shows once its page has loaded.
        ASSERT_TRUE(pump_until([&] {
            return gtk_widget_get_mapped(GTK_WIDGET(shell.native_window("main"))) &&
                   gtk_widget_get_mapped(GTK_WIDGET(shell.native_window("editor")));
        }));

        // Both requests reach the handler: main's answer of true keeps it, editor's false lets it
        // be destroyed, which also reports Destroyed.
        gtk_window_close(shell.native_window("main"));
        gtk_window_close(shell.native_window("editor"));
        ASSERT_TRUE(pump_until([&] { return !shell.window_exists("editor"); }));
        EXPECT_TRUE(shell.window_exists("main"));

        // A direct destroy skips the handler, so recording gets only a Destroyed event, and it is
        // gone at once with no pumping.
        ASSERT_TRUE(shell.destroy_window("recording").ok());  // no close request
        EXPECT_FALSE(shell.window_exists("recording"));

        const std::vector<std::pair<std::string, WindowEvent>> expected{
            {"main", WindowEvent::CloseRequested},
            {"editor", WindowEvent::CloseRequested},
            {"editor", WindowEvent::Destroyed},
            {"recording", WindowEvent::Destroyed},
        };
        EXPECT_EQ(events, expected);

        // The label is free again.
        EXPECT_TRUE(shell.build_window(page_window("editor", "test/blank.html")).ok());
    });
}

TEST(Windows, RequestsFromOtherThreadsAreCarriedOutOnTheMainThread) {
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        // The worker writes outcomes and done; the main thread reads done while pumping and reads
        // outcomes only after join.
        std::vector<std::string> outcomes;
        bool done = false;
        // Each shell request from the worker is carried out by the main loop, which pump_until
        // below keeps running until the worker sets done.
        std::thread worker([&] {
            auto note = [&](const char* what, const Status& status) {
                outcomes.push_back(std::string(what) + ": " + (status.ok() ? "ok" : status.error()));
            };
            note("build", shell.build_window(page_window("editor", "test/blank.html")));
            note("build again", shell.build_window(page_window("editor", "test/blank.html")));
            // window_exists gives a bool; it is turned into a Status so it fits the same list of
            // outcomes.
            note("exists", shell.window_exists("editor") ? Status{} : fail("missing"));
            note("hide", shell.hide_window("editor"));
            note("show", shell.show_window("editor"));
            note("unminimize", shell.unminimize_window("editor"));
            note("focus", shell.focus_window("editor"));
            note("raise", shell.raise_overlay("editor"));
            note("destroy", shell.destroy_window("editor"));
            note("exists after", shell.window_exists("editor") ? Status{} : fail("missing"));
            note("hide missing", shell.hide_window("editor"));
            note("bad label", shell.build_window(page_window("Editor Window", "test/blank.html")));
            note("foreign page", shell.build_window(page_window("other", "https://example.com/")));
            done = true;
        });
        ASSERT_TRUE(pump_until([&] { return done; }));
        worker.join();
        const std::vector<std::string> expected{
            "build: ok",
            "build again: a window labelled editor already exists",
            "exists: ok",
            "hide: ok",
            "show: ok",
            "unminimize: ok",
            "focus: ok",
            "raise: ok",
            "destroy: ok",
            "exists after: missing",
            "hide missing: no window labelled editor",
            "bad label: a window label is one lower-case word, not \"Editor Window\"",
            "foreign page: not one of the program's pages: https://example.com/",
        };
        EXPECT_EQ(outcomes, expected);
    });
}

// A framed window, as the editor's, shows only once its page has loaded (never
// as an empty box first), and a focus request made before that is carried out
// when it shows.
TEST(Windows, AFramedWindowShowsOnceItsPageHasLoadedWithTheFocusAskedBefore) {
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        struct Seen {
            bool finished = false;
            bool finished_at_map = false;
            int maps = 0;
        } seen;
        WindowOptions framed = page_window("editor", "test/dark.html");
        framed.focused = false;  // the focus comes from the request alone
        ASSERT_TRUE(shell.build_window(framed).ok());
        GtkWindow* window = shell.native_window("editor");
        g_signal_connect(shell.web_view("editor"), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<Seen*>(data)->finished = true;
                         }),
                         &seen);
        g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* s = static_cast<Seen*>(data);
                             // Only the first map records whether the load had finished; maps
                             // counts every map, so a second show would make it 2.
                             if (s->maps++ == 0) s->finished_at_map = s->finished;
                         }),
                         &seen);
        EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window))) << "shown before its page loaded";
        // Neither the show nor the focus request maps the window before the page loads; both are
        // held, as the check after them confirms.
        ASSERT_TRUE(shell.show_window("editor").ok());  // waits for the page as well
        ASSERT_TRUE(shell.focus_window("editor").ok());
        EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window))) << "shown on request before its page loaded";
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); })) << "never shown";
        EXPECT_TRUE(seen.finished_at_map) << "mapped before the page had loaded";
        EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window) == TRUE; }))
            << "the focus asked for before the page loaded was not given";
        EXPECT_EQ(seen.maps, 1);
    });
}

// The screen's pixels in a rectangle, as bytes.
std::string screen_pixels(int x, int y, int width, int height) {
    // Reads from the root window, so anything any client draws over the area, such as a popup
    // menu, changes the bytes; returns empty when GDK cannot read the area.
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    if (picture == nullptr) return {};
    // The pixbuf's whole buffer is copied, so two captures of the same area are equal only if no
    // pixel changed.
    std::string bytes(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(picture)), gdk_pixbuf_get_byte_length(picture));
    g_object_unref(picture);
    return bytes;
}

TEST(Windows, NoBrowserMenuAndNoReloadKeys) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/keys.html");
    run_shell(shell, std::move(hooks), [&] {
        GtkWindow* main = shell.native_window("main");
        WebKitWebView* view = shell.web_view("main");
        // The web view has no title until the page sets one; a null title is read as empty.
        auto title = [&] { return std::string(webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : ""); };
        ASSERT_TRUE(pump_until([&] { return title() == "keys:" && gtk_widget_get_mapped(GTK_WIDGET(main)); }));
        int loads = 0;
        // Counts only load starts from here on, after the page is ready, so any reload the keys
        // cause makes the count nonzero.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
            if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(count);
        }), &loads);
        ASSERT_TRUE(shell.focus_window("main").ok());
        // xdotool sends keys to the focused window, so the test waits until the window is active
        // and the web view holds the keyboard focus.
        ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(main) && gtk_widget_has_focus(GTK_WIDGET(view)); }));

        // A browser's reload keys reach the page as keys and reload nothing.
        ASSERT_EQ(run_command("xdotool key --delay 60 F5 ctrl+r ctrl+shift+r shift+F5 x").status, 0);
        // The final x comes last, so once the title ends with "x," every earlier key has been
        // delivered.
        ASSERT_TRUE(pump_until([&] { return title().ends_with("x,"); })) << title();
        // Half a second more lets a reload that starts late still show up in loads.
        pump_for(std::chrono::milliseconds(500));
        EXPECT_EQ(loads, 0);
        // The page appends each key name and a comma, so ctrl+shift+r shows as Control,Shift,R.
        EXPECT_EQ(title(), "keys:F5,Control,r,Control,Shift,R,Shift,F5,x,");

        // A right click shows no menu: the screen around the click stays as it was.
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main)), &x, &y);
        // A 400x300 area from the window's origin, which holds the click point at (100, 80) below.
        const std::string before = screen_pixels(x, y, 400, 300);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(run_command("xdotool mousemove " + std::to_string(x + 100) + " " + std::to_string(y + 80) +
                              " click 3").status,
                  0);
        pump_for(std::chrono::milliseconds(700));
        EXPECT_TRUE(screen_pixels(x, y, 400, 300) == before) << "something appeared at the right click";
        EXPECT_EQ(loads, 0);
    });
}

}  // namespace
}  // namespace ruvo::platform::gtk
