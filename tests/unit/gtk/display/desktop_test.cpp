// Shortcuts, clipboard, tray, monitors, the front application and the
// keychain on the real backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/gtk/secret_keychain.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_includes.h"
#include "shell_fixture.h"

namespace ruvo::platform::gtk {
namespace {

using testing::pump_until;
using testing::run_command;
using testing::run_shell;

// A shortcut handler that notes each press and release in `events`.
ShortcutHandler noting_key_states(std::vector<std::string>& events) {
    // The handler keeps a reference to `events`, so that vector has to outlive every call the
    // shell makes to it; each test here declares it before run_shell.
    return [&events](KeyState state) { events.push_back(state == KeyState::Pressed ? "pressed" : "released"); };
}

TEST(Shortcuts, GrabsReportPressAndReleaseAndRefuseTakenOrRepeatedKeys) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> events;
    // Each handler tags its events with `name`, so the final list shows which registration
    // answered each press; `name` is captured by value because the handler outlives this lambda
    // call.
    auto recorder = [&](std::string name) {
        return [&events, name](KeyState state) {
            events.push_back(name + (state == KeyState::Pressed ? " pressed" : " released"));
        };
    };
    run_shell(shell, {}, [&] {
        // Another client holds Control+Alt+KeyG.
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        XGrabKey(other, XKeysymToKeycode(other, XK_g), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
                 GrabModeAsync, GrabModeAsync);
        // XSync makes the server handle that grab before the shell tries its own, so the order
        // between the two connections is fixed.
        XSync(other, False);

        ASSERT_TRUE(shell.register_shortcut("Alt+Shift+KeyS", recorder("area")).ok());
        ASSERT_TRUE(shell.register_shortcut("F5", recorder("f5")).ok());
        // Duplicates are found regardless of modifier order: Shift+Alt+KeyS is reported as the
        // already registered Alt+Shift+KeyS, while a key name outside the known set, such as Nope,
        // is refused as unknown.
        const std::pair<std::string, std::string> refused[] = {
            {"Alt+Shift+KeyS", "the shortcut Alt+Shift+KeyS is already registered"},
            {"Shift+Alt+KeyS", "the shortcut Shift+Alt+KeyS is already registered as Alt+Shift+KeyS"},
            {"Alt+Shift+Nope", "cannot read the shortcut \"Alt+Shift+Nope\": unknown key \"Nope\""},
            {"Control+Alt+KeyG",
             "the shortcut Control+Alt+KeyG is taken: another program has grabbed those keys"},
        };
        for (const auto& [text, error] : refused) {
            auto status = shell.register_shortcut(text, recorder("refused"));
            ASSERT_FALSE(status.ok()) << text;
            EXPECT_EQ(status.error(), error);
        }

        // Presses from the keyboard (XTest), also with Num Lock and Caps Lock on.
        ASSERT_EQ(run_command("xdotool key alt+shift+s").status, 0);
        // One tap gives two events, a press and a release.
        ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
        // Num Lock and Caps Lock add lock bits to the key event, and the shortcut must still fire
        // with them on; both locks are toggled back so later commands start from the same keyboard
        // state.
        ASSERT_EQ(run_command("xdotool key Num_Lock key Caps_Lock key alt+shift+s key Caps_Lock key Num_Lock").status, 0);
        ASSERT_EQ(run_command("xdotool key F5").status, 0);
        // 6 = two taps of the area shortcut (4) plus one tap of F5 (2); the refused registrations
        // add nothing.
        ASSERT_TRUE(pump_until([&] { return events.size() == 6; }));
        // Keys without the shortcut's modifiers are not taken.
        ASSERT_EQ(run_command("xdotool key shift+s").status, 0);

        // Once unregistered, the same text is no longer known, so a second unregister reports an
        // error.
        ASSERT_TRUE(shell.unregister_shortcut("Alt+Shift+KeyS").ok());
        EXPECT_EQ(shell.unregister_shortcut("Alt+Shift+KeyS").error(), "the shortcut Alt+Shift+KeyS is not registered");
        // Nobody in the shell should see this press: had the grab stayed, extra "area" entries
        // would appear after "f5" in the final list.
        ASSERT_EQ(run_command("xdotool key alt+shift+s").status, 0);
        // The released keys are free for others now, and registering again works.
        ASSERT_TRUE(shell.register_shortcut("Shift+Alt+KeyS", recorder("again")).ok());
        // This also drops the Shift+Alt+KeyS just registered again, so only the F5 registered next
        // can fire.
        ASSERT_TRUE(shell.unregister_all_shortcuts().ok());
        ASSERT_TRUE(shell.register_shortcut("F5", recorder("last")).ok());
        ASSERT_EQ(run_command("xdotool key F5").status, 0);
        // 8 = the earlier 6 plus one press and release under the "last" handler.
        ASSERT_TRUE(pump_until([&] { return events.size() == 8; }));
        // Closing the other connection inside the callback, while the shell still runs, also ends
        // its grab.
        XCloseDisplay(other);
    });
    const std::vector<std::string> expected{
        "area pressed", "area released", "area pressed", "area released",
        "f5 pressed",   "f5 released",   "last pressed", "last released",
    };
    EXPECT_EQ(events, expected);
}

// The server reports a new keymap whenever presses start coming from another
// keyboard, most often with the same keys: the grabs stay as they are, so a
// shortcut held across the notice still gets its release.
TEST(Shortcuts, AKeymapNoticeWithTheSameKeysLeavesTheGrabsAlone) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> events;
    run_shell(shell, {}, [&] {
        ASSERT_EQ(run_command("xset r off").status, 0);  // one press while the key is held
        ASSERT_TRUE(shell.register_shortcut("Alt+Shift+KeyS", noting_key_states(events)).ok());
        // keydown leaves alt, shift and s held, so their release only comes after the keymap
        // notice below.
        ASSERT_EQ(run_command("xdotool keydown alt+shift+s").status, 0);
        ASSERT_TRUE(pump_until([&] { return events.size() == 1; }));
        // keys-changed is emitted by hand on GDK's keymap with the layout untouched; the release
        // below only arrives if the grab survives it.
        g_signal_emit_by_name(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed");
        ASSERT_EQ(run_command("xdotool keyup alt+shift+s").status, 0);
        // 2 = the press from keydown and the release from keyup after the notice.
        ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
        // A fresh tap afterwards shows the grab still works, bringing the count to 4.
        ASSERT_EQ(run_command("xdotool key alt+shift+s").status, 0);
        ASSERT_TRUE(pump_until([&] { return events.size() == 4; }));
    });
    const std::vector<std::string> expected{"pressed", "released", "pressed", "released"};
    EXPECT_EQ(events, expected);
}

// A shortcut does not wait behind the events that came before it (here a
// property change of one of our windows, then the modifier keys): it is
// handled as soon as GDK reads anything, before GTK handles those events.
TEST(Shortcuts, APressIsHandledBeforeTheEventsQueuedAheadOfIt) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> events;
    run_shell(shell, {}, [&] {
        // A GTK window of the test's own, realized so it has an X window; PROPERTY_CHANGE_MASK
        // makes GDK report its property changes as property-notify-event.
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_add_events(window, GDK_PROPERTY_CHANGE_MASK);
        gtk_widget_realize(window);
        // The static-string variant keeps the name without copying, so it must be a literal; the
        // handler interns the same name again to compare atoms.
        const GdkAtom mark = gdk_atom_intern_static_string("RUVO_TEST_MARK");
        g_signal_connect(window, "property-notify-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventProperty* event, gpointer data) -> gboolean {
                             // Only the marker atom is recorded, so other property changes of the
                             // window add no entries.
                             if (event->atom == gdk_atom_intern_static_string("RUVO_TEST_MARK"))
                                 static_cast<std::vector<std::string>*>(data)->push_back("property");
                             // Returning FALSE lets the event go on to other handlers.
                             return FALSE;
                         }),
                         &events);
        ASSERT_TRUE(shell.register_shortcut("Alt+Shift+KeyS", noting_key_states(events)).ok());
        // The loop runs for 200 ms first, so events from registering and realizing are handled
        // before the timed part starts.
        testing::pump_for(std::chrono::milliseconds(200));

        // While the loop stands still: first the property change, then the keys.
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        const char value = '1';
        // The change comes from the other connection, so the server queues a PropertyNotify for
        // our window ahead of the key events sent next.
        XChangeProperty(other, GDK_WINDOW_XID(gtk_widget_get_window(window)), gdk_x11_atom_to_xatom(mark), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        // XSync waits until the server has handled the change, which fixes its place in the queue
        // before the keys.
        XSync(other, False);
        // std::system blocks until xdotool ends, and no loop iteration runs between XSync and
        // here, so the property event and the key events wait in the queue together.
        ASSERT_EQ(std::system("xdotool key alt+shift+s"), 0);
        // 3 = the shortcut's press and release plus the marker.
        ASSERT_TRUE(pump_until([&] { return events.size() == 3; }));
        XCloseDisplay(other);
        gtk_widget_destroy(window);
    });
    // "property" comes last although its event was queued first; that order is what this test
    // checks.
    const std::vector<std::string> expected{"pressed", "released", "property"};
    EXPECT_EQ(events, expected);
}

// While one of our shortcuts is held, our focused window keeps the focus (the
// server lends it to the key's grab for that moment); another client's grab
// still takes it away and gives it back.
TEST(Shortcuts, OurFocusedWindowKeepsTheFocusThroughItsOwnShortcutOnly) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> events;
    run_shell(shell, {}, [&] {
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        // The other connection holds Control+Alt+g, and pressing it below moves the focus away
        // from our window.
        XGrabKey(other, XKeysymToKeycode(other, XK_g), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        ASSERT_TRUE(shell.register_shortcut("Alt+Shift+KeyS", noting_key_states(events)).ok());

        // A window of the test's own, outside the shell; its focus changes go into the same list
        // as the shortcut's presses, so the list shows their relative order.
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The unary + turns the capture-less lambda into a plain function pointer, which
        // G_CALLBACK can cast.
        auto note = +[](GtkWidget*, GdkEventFocus* event, gpointer data) -> gboolean {
            static_cast<std::vector<std::string>*>(data)->push_back(event->in ? "focus in" : "focus out");
            return FALSE;
        };
        g_signal_connect(window, "focus-in-event", G_CALLBACK(note), &events);
        g_signal_connect(window, "focus-out-event", G_CALLBACK(note), &events);
        bool shown = false;  // by the server: only a viewable window can take the focus
        g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                             *static_cast<bool*>(data) = true;
                             return FALSE;
                         }),
                         &shown);
        gtk_widget_show(window);
        ASSERT_TRUE(pump_until([&] { return shown; }));
        gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
        // The first entry is "focus in", which the expected list depends on.
        ASSERT_TRUE(pump_until([&] { return events.size() == 1; }));

        // Our shortcut brings only a press and a release, with no focus out and in around them:
        // the count goes from 1 to 3.
        ASSERT_EQ(run_command("xdotool key alt+shift+s").status, 0);
        ASSERT_TRUE(pump_until([&] { return events.size() == 3; }));
        // Another client's key, then ours again, which also ends what came before.
        ASSERT_EQ(run_command("xdotool key ctrl+alt+g").status, 0);
        // The other client's key takes the focus and gives it back: "focus out" and "focus in"
        // bring the count to 5.
        ASSERT_TRUE(pump_until([&] { return events.size() == 5; }));
        // Held down, our key adds only "pressed" (6); the keyup then adds "released" (7), still
        // with no focus events between.
        ASSERT_EQ(run_command("xdotool keydown alt+shift+s").status, 0);
        ASSERT_TRUE(pump_until([&] { return events.size() == 6; }));
        ASSERT_EQ(run_command("xdotool keyup alt+shift+s").status, 0);
        ASSERT_TRUE(pump_until([&] { return events.size() == 7; }));
        // A last tap gives 8 and 9, with the focus still unchanged.
        ASSERT_EQ(run_command("xdotool key alt+shift+s").status, 0);
        ASSERT_TRUE(pump_until([&] { return events.size() == 9; }));
        gtk_widget_destroy(window);
        XCloseDisplay(other);
    });
    const std::vector<std::string> expected{
        "focus in", "pressed",  "released", "focus out", "focus in", "pressed", "released", "pressed", "released",
    };
    EXPECT_EQ(events, expected);
}

// Every press on the desktop reaches the watcher, also one that another client
// holds, with the held modifiers in the order Control, Alt, Shift, Super and
// the key by its place, under any layout; modifiers alone are no press.
TEST(Shortcuts, WatchedPressesIncludeKeysAnotherClientHolds) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> presses;
    run_shell(shell, {}, [&] {
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        // AnyModifier makes the other connection's grab of Print match whatever modifiers are
        // held, so every Print press goes to that client.
        XGrabKey(other, XKeysymToKeycode(other, XK_Print), AnyModifier, DefaultRootWindow(other), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);

        ASSERT_TRUE(shell.watch_key_presses([&](const std::string& press) { presses.push_back(press); }).ok());
        // Three presses: Print alone, super+shift+k reported in the fixed order as
        // Shift+Super+KeyK, and ctrl+alt+F5.
        ASSERT_EQ(run_command("xdotool key Print key super+shift+k key ctrl+alt+F5").status, 0);
        // Under the French layout the letter a sits where the US layout has q, and presses are
        // named by key position, hence Control+KeyQ; the us layout is restored afterwards.
        ASSERT_EQ(run_command("setxkbmap fr && xdotool key ctrl+a && setxkbmap us").status, 0);
        // 4 = the three presses above plus the one under fr; the modifier keys pressed on their
        // own add none.
        ASSERT_TRUE(pump_until([&] { return presses.size() == 4; }));

        // An empty handler stops the watching; presses after this must not reach `presses`, which
        // the check for exactly four entries shows.
        ASSERT_TRUE(shell.watch_key_presses({}).ok());
        ASSERT_EQ(run_command("xdotool key Print key ctrl+k").status, 0);
        // There is nothing to wait for, so the loop simply runs for 300 ms to give any press still
        // being watched the chance to arrive.
        testing::pump_for(std::chrono::milliseconds(300));
        XCloseDisplay(other);
    });
    const std::vector<std::string> expected{"PrintScreen", "Shift+Super+KeyK", "Control+Alt+F5", "Control+KeyQ"};
    EXPECT_EQ(presses, expected);
}

// The pixels of a PNG as RGBA, through GdkPixbuf.
std::vector<std::uint8_t> png_rgba(const std::string& png, int& width, int& height) {
    // The whole PNG is written at once and the loader closed so decoding finishes; errors are not
    // reported, and a failed load returns an empty vector with width and height at 0.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    std::vector<std::uint8_t> rgba;
    width = height = 0;
    // Only a picture with an alpha channel is read, because each row is copied as width * 4 bytes;
    // a picture without alpha also gives 0 x 0 and nothing.
    if (picture != nullptr && gdk_pixbuf_get_has_alpha(picture)) {
        width = gdk_pixbuf_get_width(picture);
        height = gdk_pixbuf_get_height(picture);
        const guchar* pixels = gdk_pixbuf_get_pixels(picture);
        for (int y = 0; y < height; ++y) {
            // Rows are copied one at a time because the rowstride may exceed width * 4; for the 3
            // x 2 picture below each row yields 12 bytes.
            const guchar* row = pixels + y * gdk_pixbuf_get_rowstride(picture);
            rgba.insert(rgba.end(), row, row + width * 4);
        }
    }
    // The pixbuf belongs to the loader and goes with it, which is why the pixels are copied out
    // first.
    g_object_unref(loader);
    return rgba;
}

TEST(Clipboard, TextAndPicturesReachOtherPrograms) {
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        // Non-ASCII characters and quotes check that the text reaches xclip unchanged.
        ASSERT_TRUE(shell.set_clipboard_text("https://example.com/c/é✓ \"x\"").ok());
        EXPECT_EQ(run_command("xclip -o -selection clipboard").output, "https://example.com/c/é✓ \"x\"");

        // 3 x 2 pixels at 4 bytes each (24 bytes), including a half-transparent green (alpha 128)
        // and a fully transparent blue (alpha 0).
        const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,  //
                         1, 2, 3, 255, 250, 251, 252, 255, 9, 8, 7, 200};
        ASSERT_TRUE(shell.set_clipboard_image(3, 2, rgba).ok());
        // The clipboard is asked for image/png, so the picture has to be offered in that format.
        const auto png = run_command("xclip -o -selection clipboard -t image/png");
        ASSERT_EQ(png.status, 0);
        int width = 0, height = 0;
        const auto pixels = png_rgba(png.output, width, height);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        // Fully transparent pixels may lose their colour; the rest is exact.
        ASSERT_EQ(pixels.size(), rgba.size());
        // Alpha is compared for every pixel, colour only where alpha is nonzero, which skips the
        // third pixel (0, 0, 255, 0).
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            EXPECT_EQ(pixels[i + 3], rgba[i + 3]) << i;
            if (rgba[i + 3] != 0) {
                EXPECT_EQ(Bytes(pixels.begin() + i, pixels.begin() + i + 3), Bytes(rgba.begin() + i, rgba.begin() + i + 3))
                    << i;
            }
        }

        // 23 bytes is one short of 3 * 2 * 4 = 24, so the size check fails with this message.
        EXPECT_EQ(shell.set_clipboard_image(3, 2, Bytes(23)).error(),
                  "the picture's pixels do not match its size of 3 x 2");
        // A zero width is refused as well; only the failure is checked, not its text.
        EXPECT_FALSE(shell.set_clipboard_image(0, 2, Bytes{}).ok());
    });
}

TEST(OpenUrl, AnAddressNoProgramHandlesFailsWithTheDesktopsText) {
    DesktopShell shell(testing::test_pages());
    run_shell(shell, {}, [&] {
        // No program handles this scheme, so opening it has to fail.
        auto opened = shell.open_url("ruvo-no-such-scheme://example/1");
        ASSERT_FALSE(opened.ok());
        EXPECT_FALSE(opened.error().empty());  // GIO's own words, e.g. "Operation not supported"
    });
}

TEST(Tray, BuildsTheMenuInOrderShowsAcceleratorsAndReportsChoices) {
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> chosen;
    run_shell(shell, {}, [&] {
        TraySpec spec;
        spec.id = "main";
        spec.tooltip = "Davodo Ruvo";
        // Each entry is id, label and separator flag; the separator has an empty id and label.
        spec.menu = {{"area", "Capture an area", false},
                     {"annotate", "Capture and annotate", false},
                     {"", "", true},
                     {"quit", "Quit Davodo Ruvo", false}};
        // The handler checks that choices are reported on the main thread.
        ASSERT_TRUE(shell.build_tray(spec, [&](const std::string& id) {
                             EXPECT_TRUE(shell.on_main_thread());
                             chosen.push_back(id);
                         }).ok());
        // A second build is refused, and the first one stays: both activations below reach the
        // first handler.
        EXPECT_EQ(shell.build_tray(spec, [](const std::string&) {}).error(), "the tray icon is already built");

        std::vector<std::string> shown;
        // gtk_container_get_children returns a new list, freed below with g_list_free; the widgets
        // in it are not owned by the list.
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell.tray().menu()));
        for (GList* child = children; child != nullptr; child = child->next) {
            shown.push_back(GTK_IS_SEPARATOR_MENU_ITEM(child->data) ? "---"
                                                                    : gtk_menu_item_get_label(GTK_MENU_ITEM(child->data)));
        }
        g_list_free(children);
        EXPECT_EQ(shown, (std::vector<std::string>{"Capture an area", "Capture and annotate", "---", "Quit Davodo Ruvo"}));

        // Reads back the key and modifiers shown by the item's accel label; an item without an
        // accelerator gives key 0 and no modifiers.
        auto accel = [&](const std::string& id) {
            guint key = 0;
            GdkModifierType mods{};
            gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(shell.tray().item(id)))), &key, &mods);
            return std::make_pair(key, static_cast<unsigned>(mods));
        };
        ASSERT_TRUE(shell.set_menu_accelerator("area", "Alt+Shift+KeyS").ok());
        // Alt becomes GDK_MOD1_MASK, and KeyS the lower-case keysym GDK_KEY_s.
        EXPECT_EQ(accel("area"), std::make_pair(guint{GDK_KEY_s}, unsigned{GDK_MOD1_MASK | GDK_SHIFT_MASK}));
        ASSERT_TRUE(shell.set_menu_accelerator("annotate", "Control+Super+F12").ok());
        EXPECT_EQ(accel("annotate"), std::make_pair(guint{GDK_KEY_F12}, unsigned{GDK_CONTROL_MASK | GDK_SUPER_MASK}));
        // std::nullopt clears the accelerator, so the label reads back as 0 and no modifiers.
        ASSERT_TRUE(shell.set_menu_accelerator("area", std::nullopt).ok());
        EXPECT_EQ(accel("area"), std::make_pair(guint{0}, 0u));
        EXPECT_EQ(shell.set_menu_accelerator("area", "Alt+Shift+Escapee").error(),
                  "cannot read the shortcut \"Alt+Shift+Escapee\": unknown key \"Escapee\"");
        // An id missing from the menu is refused by its own message.
        EXPECT_EQ(shell.set_menu_accelerator("full", "Alt+Shift+KeyF").error(), "the tray menu has no item \"full\"");

        // Activating the items directly runs the handler just as a click would.
        gtk_menu_item_activate(shell.tray().item("annotate"));
        gtk_menu_item_activate(shell.tray().item("quit"));
    });
    EXPECT_EQ(chosen, (std::vector<std::string>{"annotate", "quit"}));
}

TEST(Desktop, MonitorsPointerScreenAndFrontApplication) {
    DesktopShell shell(testing::test_pages());
    X11Screen screen(shell.queue());
    X11FrontApp front(shell.queue());
    run_shell(shell, {}, [&] {
        // One 1280 x 800 monitor at 0,0 with scale 1 is expected.
        const Monitor whole{0, 0, 1280, 800, 1.0};
        // Monitor is compared field by field, with the scale factor compared exactly.
        auto same = [](const Monitor& a, const Monitor& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
                   a.scale_factor == b.scale_factor;
        };
        auto primary = shell.primary_monitor();
        ASSERT_TRUE(primary.ok() && primary->has_value());
        EXPECT_TRUE(same(**primary, whole));
        // 1279, 799 is the last pixel inside; 1280 is one past the right edge, where monitor_at
        // succeeds but finds no monitor.
        auto inside = shell.monitor_at({1279, 799});
        ASSERT_TRUE(inside.ok() && inside->has_value());
        EXPECT_TRUE(same(**inside, whole));
        auto outside = shell.monitor_at({1280, 10});
        ASSERT_TRUE(outside.ok());
        EXPECT_FALSE(outside->has_value());

        ASSERT_EQ(run_command("xdotool mousemove 321 123").status, 0);
        // Starts as a failure, so a worker that never set it cannot pass the checks below.
        Result<Point> pointer = fail("not asked");
        bool screen_ok = false;
        std::optional<std::int64_t> front_pid;
        // Only the flag is atomic, because the main thread polls it while the worker runs; the
        // other results are read after join.
        std::atomic<bool> done{false};
        // From a worker thread, as the capture thread asks.
        std::thread worker([&] {
            pointer = shell.cursor_position();
            screen_ok = screen.preflight_access() && screen.request_access();
            front_pid = front.frontmost_pid();
            done = true;
        });
        // pump_until keeps the main loop turning until the worker is done, instead of blocking in
        // join at once.
        ASSERT_TRUE(pump_until([&] { return done.load(); }));
        worker.join();
        ASSERT_TRUE(pointer.ok()) << pointer.error();
        EXPECT_EQ(pointer->x, 321);
        EXPECT_EQ(pointer->y, 123);
        EXPECT_TRUE(screen_ok);
        // The main window was shown focused, so this process is in front (on a
        // busy machine the window manager may take a moment to say so).
        EXPECT_TRUE(front_pid == std::optional<std::int64_t>(getpid()) ||
                    pump_until([&] { return front.frontmost_pid() == std::optional<std::int64_t>(getpid()); }));

        // Another program's window takes the front (a raw X window claiming
        // our parent's pid); activating a pid brings that process's window back.
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        // A plain X window from the other connection whose _NET_WM_PID is set by hand to the
        // parent process's pid.
        const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 200, 100, 0, 0, 0);
        // Xlib passes format-32 properties as an array of long, hence unsigned long rather than a
        // 32-bit type.
        const unsigned long other_pid = static_cast<unsigned long>(getppid());
        XChangeProperty(other, window, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&other_pid), 1);
        XMapWindow(other, window);
        XSync(other, False);
        const auto ours = std::optional<std::int64_t>(getpid());
        const auto theirs = std::optional<std::int64_t>(getppid());
        // pump_until waits until the newly mapped window is reported in front.
        EXPECT_TRUE(pump_until([&] { return front.frontmost_pid() == theirs; }));
        // activate moves the front between the two pids, first back to ours, then to theirs again.
        front.activate(getpid());
        EXPECT_TRUE(pump_until([&] { return front.frontmost_pid() == ours; }));
        front.activate(getppid());
        EXPECT_TRUE(pump_until([&] { return front.frontmost_pid() == theirs; }));

        // A hidden window is not in front, even where the window manager still names it.
        front.activate(getpid());
        ASSERT_TRUE(pump_until([&] { return front.frontmost_pid() == ours; }));
        ASSERT_TRUE(shell.hide_window("main").ok());
        // The check is != ours rather than == theirs, since which window comes to the front next
        // is up to the window manager.
        EXPECT_TRUE(pump_until([&] { return front.frontmost_pid() != ours; }));
        XDestroyWindow(other, window);
        XCloseDisplay(other);
    });
}

TEST(Keychain, WritesReadsAndRemovesGenericPasswords) {
    SecretKeychain keychain;
    // A missing entry is a success without a value, not an error.
    auto missing = keychain.read("app.ruvo.screenruvo", "session");
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(keychain.write("app.ruvo.screenruvo", "session", "refresh-token-1").ok());
    // session.1 is a different account from session, and other.service holds the same account
    // under another service; writes and removes of one pair must leave the others alone.
    ASSERT_TRUE(keychain.write("app.ruvo.screenruvo", "session.1", "piece one ✓").ok());
    ASSERT_TRUE(keychain.write("other.service", "session", "elsewhere").ok());
    // Writing to an existing service and account pair replaces its secret instead of adding a
    // second one.
    ASSERT_TRUE(keychain.write("app.ruvo.screenruvo", "session", "refresh-token-2").ok());  // replaces

    EXPECT_EQ(keychain.read("app.ruvo.screenruvo", "session").value(), std::optional<std::string>("refresh-token-2"));
    EXPECT_EQ(keychain.read("app.ruvo.screenruvo", "session.1").value(), std::optional<std::string>("piece one ✓"));
    EXPECT_EQ(keychain.read("other.service", "session").value(), std::optional<std::string>("elsewhere"));

    ASSERT_TRUE(keychain.remove("app.ruvo.screenruvo", "session").ok());
    EXPECT_FALSE(keychain.read("app.ruvo.screenruvo", "session").value().has_value());
    // Removing an entry that is already gone still succeeds.
    EXPECT_TRUE(keychain.remove("app.ruvo.screenruvo", "session").ok());  // already gone
    EXPECT_EQ(keychain.read("other.service", "session").value(), std::optional<std::string>("elsewhere"));
}

}  // namespace
}  // namespace ruvo::platform::gtk
