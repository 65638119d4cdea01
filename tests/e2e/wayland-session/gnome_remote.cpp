// gnome-remote: a user's hands and eyes in a headless GNOME session, through
// mutter's own remote-desktop API (the way a remote-desktop client reaches the
// desktop). It starts one remote-desktop session, which gives the seat its only
// keyboard and pointer (a headless seat has none; mutter adds each at its
// first event: the keyboard at a first key, which wl-copy and every other
// client that takes the clipboard needs, and the pointer at a first motion,
// here before any client starts, as a real seat has one), answers "ready" once
// the shell takes its screenshots, then reads one command a line from standard
// input and answers each with one line, "ok" (with a result) or "error" and why:
//   move X Y                 the pointer to X,Y of the primary monitor
//   press left|right, release left|right
//   key NAME                 press and release a key (X keysym name: Escape, Tab, Return)
//   shot FILE                the screen as GNOME Shell shows it, a PNG in FILE
//   suggested                the largest patch of GNOME's suggested-action
//                            blue on screen (an enabled default button of a
//                            dialog), as WxH+X+Y; an error when there is none
//   click-suggested          finds it as above and clicks its middle
//   patch RRGGBB             the largest patch of that colour on screen, as
//                            WxH+X+Y; an error when there is none
//   clipboard-types          the clipboard's types, separated by spaces
//   clipboard TYPE FILE      the clipboard's content of TYPE, into FILE
// The shell takes screenshots only for a few well-known callers: this helper
// owns one of their names (org.gnome.Screenshot, GNOME's screenshot program),
// so its eyes are the shell's own picture and not the tool under test.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gdk/gdk.h>
#include <linux/input-event-codes.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";

GDBusConnection* g_bus = nullptr;
std::string g_session;  // the remote-desktop session's object
std::string g_stream;   // the screen-cast stream of the primary monitor (for absolute positions)
std::string g_clipboard_types;

struct Failure {
    std::string text;
};

// call DEST PATH IFACE METHOD ARGS: the answer; a D-Bus error throws Failure.
GVariant* call(const char* dest, const std::string& path, const char* iface, const char* method,
               GVariant* args, GUnixFDList** fds_out = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        g_bus, dest, path.c_str(), iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, fds_out,
        nullptr, &error);
    if (reply == nullptr) {
        Failure failure{std::string(method) + ": " + error->message};
        g_error_free(error);
        throw failure;
    }
    return reply;
}
void call_session(const char* method, GVariant* args) {
    g_variant_unref(call(kRemoteDesktop, g_session, kRemoteSession, method, args));
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer) {
    GVariant* options = nullptr;
    g_variant_get(parameters, "(@a{sv})", &options);
    g_clipboard_types.clear();
    const gchar** types = nullptr;
    // The types come as a tuple of one list.
    if (g_variant_lookup(options, "mime-types", "(^a&s)", &types) ||
        g_variant_lookup(options, "mime-types", "^a&s", &types)) {
        for (const gchar** t = types; *t != nullptr; ++t) g_clipboard_types += std::string(*t) + " ";
        g_free(types);
    }
    g_variant_unref(options);
}

void start_session() {
    GVariant* reply = call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession", nullptr);
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    g_session = path;
    g_variant_unref(reply);

    reply = call(kRemoteDesktop, g_session, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kRemoteSession, "SessionId"));
    GVariant* id = nullptr;
    g_variant_get(reply, "(v)", &id);
    const std::string session_id = g_variant_get_string(id, nullptr);
    g_variant_unref(id);
    g_variant_unref(reply);

    // Absolute pointer positions are given on a stream of a monitor.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id", g_variant_new_string(session_id.c_str()));
    reply = call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast, "CreateSession",
                 g_variant_new("(a{sv})", &options));
    const gchar* cast = nullptr;
    g_variant_get(reply, "(&o)", &cast);
    const std::string cast_session = cast;
    g_variant_unref(reply);
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    reply = call(kScreenCast, cast_session, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                 g_variant_new("(sa{sv})", "", &options));
    const gchar* stream = nullptr;
    g_variant_get(reply, "(&o)", &stream);
    g_stream = stream;
    g_variant_unref(reply);

    g_dbus_connection_signal_subscribe(g_bus, kRemoteDesktop, kRemoteSession, "SelectionOwnerChanged",
                                       g_session.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed,
                                       nullptr, nullptr);
    call_session("Start", nullptr);
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    call_session("EnableClipboard", g_variant_new("(a{sv})", &options));
}

int button_code(const std::string& name) {
    if (name == "left") return BTN_LEFT;
    if (name == "right") return BTN_RIGHT;
    throw Failure{"no button " + name};
}

void move(double x, double y) {
    call_session("NotifyPointerMotionAbsolute", g_variant_new("(sdd)", g_stream.c_str(), x, y));
}
void button(const std::string& name, bool pressed) {
    call_session("NotifyPointerButton", g_variant_new("(ib)", button_code(name), pressed));
}

void shot(const std::string& file) {
    GVariant* reply = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                           "Screenshot", g_variant_new("(bbs)", FALSE, FALSE, file.c_str()));
    gboolean done = FALSE;
    const gchar* written = nullptr;
    g_variant_get(reply, "(b&s)", &done, &written);
    const bool ok = done && file == written;
    g_variant_unref(reply);
    if (!ok) throw Failure{"the shell wrote no screenshot"};
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    long pixels = 0;
};

// The largest 4-connected patch of one colour in an RGBA picture.
Box largest_patch(const std::vector<unsigned char>& rgba, int width, int height, unsigned r, unsigned g, unsigned b) {
    std::vector<char> seen(size_t(width) * height, 0);
    auto matches = [&](int i) {
        return rgba[4 * size_t(i)] == r && rgba[4 * size_t(i) + 1] == g && rgba[4 * size_t(i) + 2] == b;
    };
    Box best;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (seen[start] || !matches(start)) continue;
        Box box{start % width, start / width, 0, 0, 0};
        int right = box.x, bottom = box.y;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % width, y = i / width;
            ++box.pixels;
            box.x = std::min(box.x, x), box.y = std::min(box.y, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
            const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1, y > 0 ? i - width : -1,
                                 y + 1 < height ? i + width : -1};
            for (int n : next)
                if (n >= 0 && !seen[n] && matches(n)) seen[n] = 1, stack.push_back(n);
        }
        box.width = right - box.x + 1, box.height = bottom - box.y + 1;
        if (box.pixels > best.pixels) best = box;
    }
    return best;
}

// The largest patch of the colour on screen; none under min_pixels is an error.
Box patch_on_screen(const std::string& scratch, unsigned colour, long min_pixels) {
    shot(scratch);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, scratch.c_str())) throw Failure{"cannot read the screenshot"};
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) throw Failure{"cannot decode the screenshot"};
    unlink(scratch.c_str());
    const Box box = largest_patch(pixels, int(image.width), int(image.height), (colour >> 16) & 0xff,
                                  (colour >> 8) & 0xff, colour & 0xff);
    if (box.pixels < min_pixels) throw Failure{"no such patch on screen"};
    return box;
}

// Adwaita's suggested-action blue (#3584e4); a button is far larger than a
// check mark or a radio's dot of the same colour.
Box suggested_button(const std::string& scratch) {
    try {
        return patch_on_screen(scratch, 0x3584e4, 400);
    } catch (const Failure&) {
        throw Failure{"no suggested button on screen"};
    }
}

std::string box_text(const Box& box) {
    std::ostringstream out;
    out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
    return out.str();
}

std::string click_suggested(const std::string& scratch) {
    const Box box = suggested_button(scratch);
    move(box.x + box.width / 2.0, box.y + box.height / 2.0);
    button("left", true);
    button("left", false);
    return box_text(box);
}

void key(const std::string& name) {
    const guint keysym = gdk_keyval_from_name(name.c_str());
    if (keysym == GDK_KEY_VoidSymbol) throw Failure{"no key " + name};
    call_session("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, TRUE));
    call_session("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, FALSE));
}

void read_clipboard(const std::string& type, const std::string& file) {
    GUnixFDList* fds = nullptr;
    GVariant* reply = call(kRemoteDesktop, g_session, kRemoteSession, "SelectionRead",
                           g_variant_new("(s)", type.c_str()), &fds);
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    GError* error = nullptr;
    const int fd = fds == nullptr ? -1 : g_unix_fd_list_get(fds, index, &error);
    if (fds != nullptr) g_object_unref(fds);
    if (fd < 0) {
        std::string why = error != nullptr ? error->message : "no descriptor";
        if (error != nullptr) g_error_free(error);
        throw Failure{"SelectionRead: " + why};
    }
    // The owner writes, then closes its end; the main loop is not needed for
    // that. Mutter hands over a descriptor that does not block: this one waits.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string content;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) content.append(chunk, size_t(n));
    close(fd);
    if (n < 0) throw Failure{"cannot read the clipboard"};
    if (!g_file_set_contents(file.c_str(), content.data(), gssize(content.size()), &error)) {
        std::string why = error->message;
        g_error_free(error);
        throw Failure{why};
    }
}

std::string run(const std::string& line, const std::string& scratch) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
        double x = 0, y = 0;
        if (!(words >> x >> y)) throw Failure{"move X Y"};
        move(x, y);
    } else if (command == "press" || command == "release") {
        std::string name;
        words >> name;
        button(name, command == "press");
    } else if (command == "key") {
        std::string name;
        words >> name;
        key(name);
    } else if (command == "shot") {
        std::string file;
        words >> file;
        shot(file);
    } else if (command == "patch") {
        std::string hex;
        words >> hex;
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw Failure{"patch RRGGBB"};
        return box_text(patch_on_screen(scratch, unsigned(std::stoul(hex, nullptr, 16)), 1));
    } else if (command == "suggested") {
        return box_text(suggested_button(scratch));
    } else if (command == "click-suggested") {
        return click_suggested(scratch);
    } else if (command == "clipboard-types") {
        // Signals are handled between commands: take those that came in.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return g_clipboard_types;
    } else if (command == "clipboard") {
        std::string type, file;
        if (!(words >> type >> file)) throw Failure{"clipboard TYPE FILE"};
        read_clipboard(type, file);
    } else {
        throw Failure{"unknown command: " + command};
    }
    return {};
}

}  // namespace

int main() {
    GError* error = nullptr;
    g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (g_bus == nullptr) {
        std::printf("error no session bus: %s\n", error->message);
        return 1;
    }
    g_bus_own_name_on_connection(g_bus, "org.gnome.Screenshot", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                 nullptr, nullptr);
    try {
        start_session();
    } catch (const Failure& failure) {
        std::printf("error %s\n", failure.text.c_str());
        return 1;
    }
    // The name is ours once the bus has answered a call after the request.
    GVariant* ping = g_dbus_connection_call_sync(g_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (ping != nullptr) g_variant_unref(ping);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const std::string scratch =
        std::string(g_get_tmp_dir()) + "/gnome-remote-" + std::to_string(getpid()) + ".png";
    try {
        // The seat's keyboard: a Shift that types nothing.
        key("Shift_L");
        // The seat's pointer: a motion that goes nowhere. Mutter tells the
        // clients of the pointer only once it has been added; a client that
        // learns of it from a drag's first move binds it too late for the
        // press that follows, which it then never sees.
        call_session("NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0));
        // The shell lets a caller take screenshots once it has seen it own
        // the name, which it learns on its own time: until then it refuses.
        for (;;) {
            try {
                shot(scratch);
                break;
            } catch (const Failure& failure) {
                if (failure.text.find("AccessDenied") == std::string::npos) throw;
                g_usleep(50000);
            }
        }
        unlink(scratch.c_str());
    } catch (const Failure& failure) {
        std::printf("error %s\n", failure.text.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        try {
            const std::string result = run(line, scratch);
            std::printf("ok%s%s\n", result.empty() ? "" : " ", result.c_str());
        } catch (const Failure& failure) {
            std::printf("error %s\n", failure.text.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
