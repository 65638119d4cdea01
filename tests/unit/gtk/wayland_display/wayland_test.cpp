// The gtk backend as a Wayland client, in a headless sway session with two
// 1920 x 1080 outputs side by side: the backend it chooses, the clipboard
// while no window has the focus, and overlays as layer surfaces at exact
// points, the selection holding the keyboard and the indicator taking none.
#include <gtest/gtest.h>

#include <gdk/gdkwayland.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/loader/gtk_platform.h"
#include "platform/loader/session_kind.h"
#include "platform/wayland/layer_overlay.h"
#include "platform/wayland/wayland_session.h"
#include "rgb.h"
#include "shell_fixture.h"

namespace ruvo::platform::gtk {
namespace {

using testing::near;
using testing::overlay_window;
using testing::page_window;
using testing::pump_for;
using testing::pump_until;
using testing::run_command;
using testing::run_shell;
using testing::Rgb;

// The session's background (with-wayland-session paints it #202020), and
// under the see-through page's black at 30 %.
constexpr Rgb background{32, 32, 32};
constexpr Rgb dimmed_background{22, 22, 22};
constexpr Rgb dark_page{23, 23, 26};
constexpr Rgb white{255, 255, 255};

// The whole layout as the compositor shows it, through grim.
class Layout {
public:
    bool take() {
        const auto shot = run_command("grim -t ppm -");
        if (shot.status != 0) return false;
        std::istringstream in(shot.output);
        std::string magic;
        int max = 0;
        in >> magic >> width_ >> height_ >> max;
        in.get();
        if (magic != "P6" || max != 255 || width_ <= 0 || height_ <= 0) return false;
        pixels_ = shot.output.substr(static_cast<std::size_t>(in.tellg()));
        return pixels_.size() == static_cast<std::size_t>(width_) * height_ * 3;
    }
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
        const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
        return {static_cast<unsigned char>(pixels_[i]), static_cast<unsigned char>(pixels_[i + 1]),
                static_cast<unsigned char>(pixels_[i + 2])};
    }
    int width() const { return width_; }

private:
    int width_ = 0, height_ = 0;
    std::string pixels_;
};

std::string title_of(WebKitWebView* view) {
    const char* title = view != nullptr ? webkit_web_view_get_title(view) : nullptr;
    return title != nullptr ? title : "";
}

bool mapped(GtkWindow* window) { return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)); }

// A point of the layout and the colour it must show.
struct Probe {
    const char* what;
    int x, y;
    Rgb colour;
};

// Waits until one picture of the layout shows every probe's colour; names
// each probe that does not when the wait ends. Returns that picture.
template <std::size_t N>
Layout expect_layout_shows(const Probe (&probes)[N]) {
    Layout screen;
    auto all_seen = [&] {
        if (!screen.take()) return false;
        for (const auto& p : probes) {
            if (!near(screen.at(p.x, p.y), p.colour)) return false;
        }
        return true;
    };
    if (!pump_until(all_seen)) {
        for (const auto& p : probes) {
            EXPECT_TRUE(near(screen.at(p.x, p.y), p.colour)) << p.what << ": " << screen.at(p.x, p.y);
        }
    }
    return screen;
}

bool same(const Monitor& a, const Monitor& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.scale_factor == b.scale_factor;
}

TEST(WaylandSession, TheBackendRunsOnWaylandWithTheDesktopsAnswers) {
    auto desktop = make_gtk_platform({testing::test_pages()});
    Platform platform = desktop->platform();
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html");
    bool checked = false;
    auto check = [&] {
        checked = true;
        EXPECT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
        EXPECT_TRUE(on_wayland());

        const Monitor left{0, 0, 1920, 1080, 1.0}, right{1920, 0, 1920, 1080, 1.0};
        auto primary = platform.shell.primary_monitor();
        ASSERT_TRUE(primary.ok() && primary->has_value());
        EXPECT_TRUE(same(**primary, left));
        auto at = platform.shell.monitor_at({1920 + 5, 1079});
        ASSERT_TRUE(at.ok() && at->has_value());
        EXPECT_TRUE(same(**at, right));

        // From a worker thread, as the capture thread asks: the screen is
        // there (the desktop's portal asks when the tool runs), no other
        // application is named, and the pointer's place is not known.
        std::atomic<bool> done{false};
        bool screen_ok = false;
        std::optional<std::int64_t> front{-1};
        Result<Point> pointer = Point{-1, -1};
        std::thread worker([&] {
            screen_ok = platform.screen.preflight_access() && platform.screen.request_access();
            front = platform.front_app.frontmost_pid();
            platform.front_app.activate(1);  // does nothing, and does not hang
            pointer = platform.shell.cursor_position();
            done = true;
        });
        EXPECT_TRUE(pump_until([&] { return done.load(); }));
        worker.join();
        EXPECT_TRUE(screen_ok);
        EXPECT_EQ(front, std::nullopt);
        EXPECT_FALSE(pointer.ok());
    };
    hooks.setup = [&]() -> Status {
        check();
        platform.shell.exit(0);
        return {};
    };
    auto code = platform.shell.run(std::move(hooks));
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(checked);
}

TEST(WaylandClipboard, TextAndPicturesReachOtherProgramsWithoutAFocusedWindow) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html", false);  // never shown: no window, no input
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(shell.set_clipboard_text("https://example.com/c/é✓ \"x\"").ok());
        EXPECT_EQ(run_command("wl-paste --no-newline").output, "https://example.com/c/é✓ \"x\"");
        EXPECT_EQ(run_command("wl-paste --no-newline --type text/plain").output, "https://example.com/c/é✓ \"x\"");

        const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,  //
                         1, 2, 3, 255, 250, 251, 252, 255, 9, 8, 7, 200};
        ASSERT_TRUE(shell.set_clipboard_image(3, 2, rgba).ok());
        EXPECT_EQ(run_command("wl-paste --list-types").output, "image/png\n");
        const auto size = run_command("wl-paste --type image/png | identify -format '%m %wx%h' png:-");
        EXPECT_EQ(size.output, "PNG 3x2");
        const auto raw = run_command("wl-paste --type image/png | convert png:- -depth 8 rgba:-");
        ASSERT_EQ(raw.output.size(), rgba.size());
        // Fully transparent pixels may lose their colour; the rest is exact.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const std::size_t compared = rgba[i + 3] != 0 ? 4 : 1;
            for (std::size_t k = (compared == 1 ? 3 : 0); k < 4; ++k) {
                EXPECT_EQ(static_cast<unsigned char>(raw.output[i + k]), rgba[i + k]) << "byte " << i + k;
            }
        }
        // The text again replaces the picture.
        ASSERT_TRUE(shell.set_clipboard_text("second").ok());
        EXPECT_EQ(run_command("wl-paste --no-newline").output, "second");
    });
}

TEST(WaylandOverlays, LayerSurfacesLandOnExactPointsOfTheirOutput) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html", false);
    run_shell(shell, std::move(hooks), [&] {
        // The selection goes where the user is: here the left output.
        ASSERT_EQ(run_command("swaymsg -q focus output HEADLESS-1").status, 0);
        // The whole left output, see-through; on the right one the
        // indicator's place and a place that ends in halves. (They never
        // overlap, as the video flow never shows the two at once: which of two
        // overlays on one output is on top is the compositor's choice.)
        WindowOptions select = overlay_window("select", "test/see-through.html", 0, 0, 1920, 1080);
        select.transparent = true;
        WindowOptions indicator = overlay_window("recording", "test/dark.html", 1920 + 300, 411, 210, 36);
        indicator.focused = false;
        for (const auto& options :
             {select, indicator, overlay_window("editor", "test/dark.html", 1920 + 600.5, 20.5, 100, 40)}) {
            ASSERT_TRUE(shell.build_window(options).ok());
        }
        for (const char* label : {"select", "recording", "editor"}) {
            ASSERT_TRUE(pump_until([&] { return mapped(shell.native_window(label)); })) << label;
        }

        const Probe probes[] = {
            {"select's mark at the left output's corner", 0, 0, white},
            {"select's mark, last pixel", 19, 19, white},
            {"select dims the left output", 960, 540, dimmed_background},
            {"select dims to its corner", 1919, 1079, dimmed_background},
            {"and not the right output", 1920, 0, background},
            {"indicator's top left", 2220, 411, dark_page},
            {"indicator's bottom right", 2220 + 209, 411 + 35, dark_page},
            {"left of the indicator", 2219, 420, background},
            {"below the indicator", 2300, 411 + 36, background},
            {"half points round up", 1920 + 601, 21, dark_page},
            {"and not before", 1920 + 600, 25, background},
            {"right output's far corner", 3839, 1079, background},
        };
        const Layout screen = expect_layout_shows(probes);
        EXPECT_EQ(screen.width(), 3840);
    });
}

// Wayland keeps the pointer from clients, so the video flow asks for the
// selection on the primary (left) output; the compositor shows it on the
// output that has the focus, over that whole output, and the shell then names
// that output as the selection's monitor, which the area is measured on.
TEST(WaylandOverlays, TheSelectionOpensOnTheOutputWithTheFocus) {
    struct Case {
        const char* output;
        Monitor monitor;
    };
    const Case cases[] = {
        {"HEADLESS-2", {1920, 0, 1920, 1080, 1.0}},
        {"HEADLESS-1", {0, 0, 1920, 1080, 1.0}},
    };
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html", false);
    run_shell(shell, std::move(hooks), [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.output);
            ASSERT_EQ(run_command(std::string("swaymsg -q focus output ") + c.output).status, 0);
            WindowOptions select = overlay_window("select", "test/see-through.html", 0, 0, 1920, 1080);
            select.transparent = true;
            ASSERT_TRUE(shell.build_window(select).ok());
            ASSERT_TRUE(pump_until([&] { return mapped(shell.native_window("select")); }));

            const int left = c.monitor.x, other = c.monitor.x == 0 ? 1920 : 0;
            const Probe probes[] = {
                {"the mark at the output's corner", left, 0, white},
                {"the mark's last pixel", left + 19, 19, white},
                {"the output dimmed", left + 960, 540, dimmed_background},
                {"to its far corner", left + 1919, 1079, dimmed_background},
                {"the other output untouched", other + 960, 540, background},
                {"and its corner", other, 0, background},
            };
            expect_layout_shows(probes);
            auto on = shell.window_monitor("select");
            ASSERT_TRUE(on.ok()) << on.error();
            ASSERT_TRUE(on->has_value());
            EXPECT_TRUE(same(**on, c.monitor)) << (*on)->x << "," << (*on)->y << " " << (*on)->width << "x"
                                               << (*on)->height;
            ASSERT_TRUE(shell.destroy_window("select").ok());
            ASSERT_TRUE(pump_until([&] { return shell.native_window("select") == nullptr; }));
        }
    });
}

// A PNG of `width` x `height` pixels: one colour, with a square of another
// at `square` (pixels), as the screenshot tool would give the screen.
Bytes still_picture(int width, int height, Rgb colour, GdkRectangle square, Rgb square_colour) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, square_colour.r / 255.0, square_colour.g / 255.0, square_colour.b / 255.0);
    cairo_rectangle(cr, square.x, square.y, square.width, square.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    Bytes png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<Bytes*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// Where the compositor has no layer-shell protocol (GNOME), as forced here:
// the selection is full-screen on its monitor, so its points are the
// monitor's (an ordinary window would go where the desktop likes, which a
// client never learns), and it shows the picture of the monitor its caller
// took, dimmed by its page, at the desktop's scale; without one, a plain grey
// (never black, as GNOME paints a full-screen window's clear parts).
TEST(WaylandOverlays, WithoutLayerShellTheSelectionIsFullScreenOverThePictureItWasGiven) {
    constexpr Rgb blue{0, 0, 200}, dimmed_blue{0, 0, 140}, yellow{255, 255, 0}, dimmed_yellow{179, 179, 0};
    constexpr Rgb dimmed_grey{90, 90, 90};
    struct Case {
        const char* what;
        Bytes picture;
        Rgb field, square;  // as shown: the picture's colour and its square's (at 1000,500, 40 x 40 points)
    };
    const Case cases[] = {
        {"a picture in points", still_picture(1920, 1080, blue, {1000, 500, 40, 40}, yellow), dimmed_blue,
         dimmed_yellow},
        {"a picture of a desktop at scale 2", still_picture(3840, 2160, blue, {2000, 1000, 80, 80}, yellow),
         dimmed_blue, dimmed_yellow},
        {"no picture", {}, dimmed_grey, dimmed_grey},
    };
    GtkShell shell(testing::test_pages(), [](MainQueue&) -> Result<std::unique_ptr<Desktop>> {
        if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
        return std::unique_ptr<Desktop>(
            std::make_unique<WaylandDesktop>(gdk_display_get_default(), std::make_unique<WindowOverlays>()));
    });
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html", false);
    run_shell(shell, std::move(hooks), [&] {
        ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
        ASSERT_EQ(run_command("swaymsg -q focus output HEADLESS-1").status, 0);
        WindowOptions select = overlay_window("select", "test/see-through.html", 0, 0, 1920, 1080);
        select.transparent = true;
        // The whole monitor needs a picture; the indicator's place, an
        // ordinary window there, does not; nor an opaque overlay.
        EXPECT_TRUE(shell.overlay_needs_backdrop(select));
        WindowOptions indicator = overlay_window("recording", "test/dark.html", 300, 411, 210, 36);
        indicator.transparent = true;
        EXPECT_FALSE(shell.overlay_needs_backdrop(indicator));
        WindowOptions opaque = select;
        opaque.transparent = false;
        EXPECT_FALSE(shell.overlay_needs_backdrop(opaque));

        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            select.backdrop = c.picture;
            ASSERT_TRUE(shell.build_window(select).ok());
            GtkWindow* window = nullptr;
            ASSERT_TRUE(pump_until([&] {
                window = shell.native_window("select");
                return mapped(window);
            }));
            const Probe probes[] = {
                {"the page's mark at the monitor's corner", 0, 0, white},
                {"the mark's last pixel", 19, 19, white},
                {"the picture dimmed", 960, 540, c.field},
                {"to the monitor's far corner", 1919, 1079, c.field},
                {"the picture's square, first point", 1000, 500, c.square},
                {"its last point", 1039, 539, c.square},
                {"and not beyond", 1040, 540, c.field},
                {"the other output untouched", 1920 + 960, 540, background},
            };
            expect_layout_shows(probes);

            GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
            EXPECT_NE(gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN, 0);
            EXPECT_FALSE(gtk_window_get_decorated(window));
            // As the compositor sees it: full-screen over the output, 1920 x 1080.
            const auto tree = run_command(
                "swaymsg -t get_tree -r | python3 -c '\n"
                "import json, sys\n"
                "def walk(n):\n"
                "    if n.get(\"name\") == \"Davodo Ruvo\" and n.get(\"type\") in (\"con\", \"floating_con\"):\n"
                "        r = n[\"rect\"]\n"
                "        print(n[\"fullscreen_mode\"], r[\"x\"], r[\"y\"], r[\"width\"], r[\"height\"])\n"
                "    for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []):\n"
                "        walk(c)\n"
                "walk(json.load(sys.stdin))'");
            EXPECT_EQ(tree.output, "1 0 0 1920 1080\n");
            auto on = shell.window_monitor("select");
            ASSERT_TRUE(on.ok() && on->has_value());
            EXPECT_TRUE(same(**on, Monitor{0, 0, 1920, 1080, 1.0}));
            ASSERT_TRUE(shell.destroy_window("select").ok());
            ASSERT_TRUE(pump_until([&] { return shell.native_window("select") == nullptr; }));
        }
    });
}

// The headless session has no input devices: a virtual keyboard that stays
// for the test, so that the seat has a keyboard before the windows open (keys
// from a keyboard that comes and goes with each wtype may reach a client
// before it has bound the new keyboard).
class KeyboardHolder {
public:
    KeyboardHolder() {
        pid_ = fork();
        if (pid_ == 0) {
            execlp("wtype", "wtype", "-s", "600000", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~KeyboardHolder() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

TEST(WaylandOverlays, TheSelectionHoldsTheKeyboardAndTheIndicatorTakesNone) {
    KeyboardHolder keyboard;
    ASSERT_TRUE(keyboard.started());
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/keys.html");
    run_shell(shell, std::move(hooks), [&] {
        WebKitWebView* main = shell.web_view("main");
        ASSERT_TRUE(pump_until([&] { return title_of(main) == "keys:" && mapped(shell.native_window("main")); }));
        ASSERT_TRUE(run_command("wtype -k x").status == 0);
        ASSERT_TRUE(pump_until([&] { return title_of(main) == "keys:x,"; })) << title_of(main);

        // The selection, as the video flow opens and focuses it.
        ASSERT_TRUE(shell.build_window(overlay_window("select", "test/keys.html", 0, 0, 1920, 1080)).ok());
        ASSERT_TRUE(pump_until([&] { return mapped(shell.native_window("select")); }));
        ASSERT_TRUE(shell.focus_window("select").ok());
        WebKitWebView* select = shell.web_view("select");
        ASSERT_TRUE(pump_until([&] { return title_of(select) == "keys:"; }));
        ASSERT_TRUE(run_command("wtype -k Escape").status == 0);
        EXPECT_TRUE(pump_until([&] { return title_of(select) == "keys:Escape,"; }))
            << title_of(select);

        // The indicator over it takes no keys; once the selection has gone,
        // they go back to the window that had them.
        WindowOptions indicator = overlay_window("recording", "test/keys.html", 300, 411, 210, 36);
        indicator.focused = false;
        ASSERT_TRUE(shell.build_window(indicator).ok());
        ASSERT_TRUE(pump_until([&] { return mapped(shell.native_window("recording")); }));
        ASSERT_TRUE(shell.destroy_window("select").ok());
        ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(shell.native_window("main")); }))
            << "waited for the keyboard to come back to the main window";
        ASSERT_TRUE(run_command("wtype -k y").status == 0);
        EXPECT_TRUE(pump_until([&] { return title_of(main) == "keys:x,y,"; }))
            << title_of(main);
        EXPECT_EQ(title_of(shell.web_view("recording")), "keys:");
    });
}

}  // namespace
}  // namespace ruvo::platform::gtk
