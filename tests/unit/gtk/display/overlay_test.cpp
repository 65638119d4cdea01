// Borderless overlay windows on the real backend, as the X server shows them:
// see-through windows with and without a compositing manager, exact places on
// a monitor left of the main one, no empty box before the page has painted,
// and no browser menu or reload keys in any window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/x11/x11_includes.h"
#include "rgb.h"
#include "shell_fixture.h"

namespace ruvo::platform::gtk {
namespace {

using testing::near;
using testing::overlay_window;
using testing::pump_for;
using testing::pump_until;
using testing::run_command;
using testing::run_shell;
using testing::Rgb;

Rgb dimmed(const Rgb& c) {  // under black at 30 %
    auto d = [](int v) { return static_cast<int>(v * 0.7 + 0.5); };
    return {d(c.r), d(c.g), d(c.b)};
}

unsigned long pixel_of(const Rgb& c) { return (c.r << 16) | (c.g << 8) | c.b; }

// A second client on the display: the "desktop" under the overlays, and the
// screen's pixels as any other program reads them.
class Desktop {
public:
    Desktop() : x_(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (window_ != None) XDestroyWindow(x_, window_);
        if (pattern_ != None) XFreePixmap(x_, pattern_);
        XCloseDisplay(x_);
    }
    bool ok() const { return x_ != nullptr; }

    // Covers the screen, below every other window, with 16-pixel columns of
    // the two colours; the X server paints it, so it needs no event loop.
    void show_columns(const Rgb& even, const Rgb& odd) {
        if (window_ != None) XDestroyWindow(x_, window_);
        if (pattern_ != None) XFreePixmap(x_, pattern_);
        const Window root = DefaultRootWindow(x_);
        const int width = DisplayWidth(x_, DefaultScreen(x_)), height = DisplayHeight(x_, DefaultScreen(x_));
        pattern_ = XCreatePixmap(x_, root, 32, 1, DefaultDepth(x_, DefaultScreen(x_)));
        GC gc = XCreateGC(x_, pattern_, 0, nullptr);
        XSetForeground(x_, gc, pixel_of(even));
        XFillRectangle(x_, pattern_, gc, 0, 0, 16, 1);
        XSetForeground(x_, gc, pixel_of(odd));
        XFillRectangle(x_, pattern_, gc, 16, 0, 16, 1);
        XFreeGC(x_, gc);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = pattern_;
        window_ = XCreateWindow(x_, root, 0, 0, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixmap, &attributes);
        XMapWindow(x_, window_);
        XLowerWindow(x_, window_);
        XSync(x_, False);
    }

    void fill(const Rgb& colour) {
        XSetWindowBackground(x_, window_, pixel_of(colour));
        XClearWindow(x_, window_);
        XSync(x_, False);
    }

    Rgb at(int x, int y) {
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    bool composited() {
        return XGetSelectionOwner(x_, XInternAtom(x_, "_NET_WM_CM_S0", False)) != None;
    }

private:
    Display* x_;
    Window window_ = None;
    Pixmap pattern_ = None;
};

// xcompmgr, started and stopped by the test.
class Compositor {
public:
    bool start(Desktop& desktop) {
        pid_ = fork();
        if (pid_ == 0) {
            execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid_ > 0 && pump_until([&] { return desktop.composited(); });
    }
    bool stop(Desktop& desktop) {
        if (pid_ <= 0) return true;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return pump_until([&] { return !desktop.composited(); });
    }
    ~Compositor() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// The window's top left on the screen, as the X server has it.
std::pair<int, int> x_origin(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native == nullptr) return {INT32_MIN, INT32_MIN};
    Display* x = GDK_WINDOW_XDISPLAY(native);
    int left = 0, top = 0;
    Window child = None;
    XTranslateCoordinates(x, GDK_WINDOW_XID(native), DefaultRootWindow(x), 0, 0, &left, &top, &child);
    return {left, top};
}

bool mapped(GtkWindow* window) { return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)); }

TEST(Overlays, SeeThroughWithAndWithoutACompositingManager) {
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    desktop.show_columns(red, blue);
    Compositor compositor;
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        ASSERT_TRUE(shell.hide_window("main").ok());
        // The overlay at (100, 50), 400 × 300: x 104 and 120 lie in a red and a blue column.
        auto open_select = [&] {
            WindowOptions select = overlay_window("select", "test/see-through.html", 100, 50, 400, 300);
            select.transparent = true;
            ASSERT_TRUE(shell.build_window(select).ok());
            ASSERT_TRUE(pump_until([&] { return mapped(shell.native_window("select")); }));
            // The page's white mark at its top left shows once it has painted.
            ASSERT_TRUE(pump_until([&] { return near(desktop.at(105, 55), {255, 255, 255}); }))
                << desktop.at(105, 55);
        };
        auto expect_see_through = [&](const Rgb& even, const Rgb& odd, const char* when) {
            EXPECT_TRUE(pump_until([&] { return near(desktop.at(104, 200), dimmed(even)); }))
                << when << ": " << desktop.at(104, 200) << ", not " << dimmed(even);
            EXPECT_TRUE(near(desktop.at(120, 200), dimmed(odd))) << when << ": " << desktop.at(120, 200);
            EXPECT_TRUE(near(desktop.at(499, 349), dimmed(odd))) << when << ": " << desktop.at(499, 349);
            // Outside the overlay the desktop is untouched.
            EXPECT_EQ(desktop.at(95, 200), odd) << when;
            EXPECT_EQ(desktop.at(104, 350), even) << when;
        };

        ASSERT_FALSE(desktop.composited());
        open_select();
        expect_see_through(red, blue, "without a compositing manager");
        // What shows is the picture taken as the overlay opened.
        desktop.fill(yellow);
        pump_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(near(desktop.at(104, 200), dimmed(red))) << desktop.at(104, 200);
        EXPECT_EQ(desktop.at(95, 200), yellow);
        ASSERT_TRUE(shell.destroy_window("select").ok());

        // A compositing manager that starts later is found at the next opening:
        // the window is see-through and the desktop under it is live.
        desktop.show_columns(red, blue);
        ASSERT_TRUE(compositor.start(desktop));
        open_select();
        expect_see_through(red, blue, "with a compositing manager");
        desktop.fill(yellow);
        EXPECT_TRUE(pump_until([&] { return near(desktop.at(104, 200), dimmed(yellow)); }))
            << desktop.at(104, 200);
        ASSERT_TRUE(shell.destroy_window("select").ok());

        // And one that has gone is missed at the next opening.
        desktop.show_columns(blue, red);
        ASSERT_TRUE(compositor.stop(desktop));
        // The X server paints the desktop again once nothing composites it.
        ASSERT_TRUE(pump_until([&] { return desktop.at(104, 200) == blue && desktop.at(95, 200) == red; }))
            << "waited for the desktop to show without the compositing manager";
        open_select();
        expect_see_through(blue, red, "after the compositing manager ended");
    });
}

TEST(Overlays, LandOnExactPointsOnAMonitorLeftOfTheMainOne) {
    // A monitor of 1280 × 800 at x −1280 beside the main one, as RandR
    // describes them (GDK lists only monitors with an output: the screen's one
    // goes to the left monitor).
    ASSERT_EQ(std::system("xrandr --setmonitor left 1280/340x800/210+-1280+0 screen >/dev/null && "
                          "xrandr --setmonitor main 1280/340x800/210+0+0 none >/dev/null"),
              0);
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        auto left = shell.monitor_at({-1000, 10});
        ASSERT_TRUE(left.ok() && left->has_value());
        EXPECT_EQ(std::make_pair((*left)->x, (*left)->y), std::make_pair(-1280, 0));

        ASSERT_TRUE(shell.build_window(overlay_window("select", "test/see-through.html", -1280, 0, 1280, 800)).ok());
        ASSERT_TRUE(shell.build_window(overlay_window("recording", "test/dark.html", -1270, 411, 210, 36)).ok());
        // Whole points, and one that ends in a half: −1065.5 goes up to −1065.
        ASSERT_TRUE(shell.build_window(overlay_window("editor", "test/dark.html", -1065.5, 20.5, 100, 40)).ok());
        const std::array<std::pair<const char*, std::pair<int, int>>, 3> expected{{
            {"select", {-1280, 0}},
            {"recording", {-1270, 411}},
            {"editor", {-1065, 21}},
        }};
        for (const auto& entry : expected) {
            // Plain names, not structured bindings: clang 14 cannot capture those in a lambda.
            const char* label = entry.first;
            const std::pair<int, int>& origin = entry.second;
            GtkWindow* window = shell.native_window(label);
            EXPECT_TRUE(pump_until([&] { return mapped(window) && x_origin(window) == origin; }))
                << label << " at " << x_origin(window).first << ", " << x_origin(window).second;
        }
        // The selection's monitor, which the video flow measures its area on,
        // is the left one it stands on, not the main one.
        auto under_select = shell.window_monitor("select");
        ASSERT_TRUE(under_select.ok() && under_select->has_value());
        EXPECT_EQ(std::make_pair((*under_select)->x, (*under_select)->y), std::make_pair(-1280, 0));
        EXPECT_EQ((*under_select)->width, 1280u);
        EXPECT_FALSE(shell.window_monitor("no-such-window").ok());
    });
}

TEST(Overlays, ShowOnlyOnceTheirPageHasPainted) {
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    const Rgb blue{0, 0, 255};
    desktop.show_columns(blue, blue);
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        ASSERT_TRUE(shell.hide_window("main").ok());
        // Another client watches the indicator's place from before it is built
        // until its page shows: every look sees the desktop or the dark page.
        std::atomic<bool> stop{false};
        int looks = 0, page_seen = 0;
        std::vector<Rgb> others;
        std::thread watcher([&] {
            Desktop eyes;
            while (!stop) {
                const Rgb c = eyes.at(300, 218);
                ++looks;
                if (near(c, {23, 23, 26}, 6)) {
                    ++page_seen;
                } else if (!(c == blue)) {
                    others.push_back(c);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // The indicator's options: not see-through, not focused.
        WindowOptions indicator = overlay_window("recording", "test/dark.html", 200, 200, 210, 36);
        indicator.focused = false;
        ASSERT_TRUE(shell.build_window(indicator).ok());
        const bool shown = pump_until([&] { return page_seen > 20; });
        stop = true;
        watcher.join();
        ASSERT_TRUE(shown) << looks << " looks";
        EXPECT_TRUE(others.empty()) << others.size() << " of " << looks << " looks saw neither, the first "
                                    << others.front();
        EXPECT_FALSE(gtk_window_is_active(shell.native_window("recording")));
    });
}

}  // namespace
}  // namespace ruvo::platform::gtk
