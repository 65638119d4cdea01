// wayland-screencast-stand-in OUTPUT LOG: a ScreenCast backend for the real
// xdg-desktop-portal in the headless test session, where wlroots' own backend
// cannot cast (with the pixman renderer the compositor offers no DMA-BUF
// frames, which xdg-desktop-portal-wlr 0.7 insists on). It owns
// org.freedesktop.impl.portal.desktop.ruvotest and casts the sway output
// OUTPUT without asking: on Start it takes the output's picture with grim and
// provides it as a live PipeWire video stream (GStreamer's pipewiresink), with
// the output's position and size. It keeps restore data, so the frontend hands
// out restore tokens. Each call is noted in LOG, one line each:
//   select persist_mode=N restore=yes|no
//   start node=N
#include <gio/gio.h>
#include <gst/gst.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kInterfaceXml = R"(
<node>
  <interface name="org.freedesktop.impl.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// State shared by every call. main fills output, log and picture once. SelectSources sets
// persist_mode and Start reads it. stream holds the running pipeline or null, and only stop_stream
// and start_stream change it.
struct StandIn {
    std::string output;
    std::string log;
    std::string picture;
    // Zero means no persistence was asked for, and Start then leaves restore data out of its
    // results.
    guint32 persist_mode = 0;
    GstElement* stream = nullptr;
};

void note(const StandIn& s, const std::string& line) {
    // Opens the log in append mode for each line and closes it at once, so every line is on disk
    // when the call returns. The file is created on the first note if it is missing.
    std::ofstream(s.log, std::ios::app) << line << "\n";
}

// The output's logical rectangle from sway.
bool output_rect(const std::string& output, int& x, int& y, int& width, int& height) {
    gchar* text = nullptr;
    // Runs swaymsg synchronously and takes its standard output. A failure to spawn ends the search
    // with false.
    if (!g_spawn_command_line_sync("swaymsg -t get_outputs -r", &text, nullptr, nullptr, nullptr)) return false;
    // The non-throwing parse turns malformed output into a discarded value. That value is not an
    // array, so the next check returns false instead of throwing.
    const auto outputs = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (!outputs.is_array()) return false;
    // The first output with a matching name and a rect decides the result. For a rect of x 1920, y
    // 0, width 1280 and height 720, the four values are copied and true is returned. A width or
    // height of 0 gives false, though the values are still written.
    for (const auto& o : outputs) {
        if (o.value("name", "") != output || !o.contains("rect")) continue;
        const auto& rect = o["rect"];
        x = rect.value("x", 0);
        y = rect.value("y", 0);
        width = rect.value("width", 0);
        height = rect.value("height", 0);
        return width > 0 && height > 0;
    }
    return false;
}

// The node id PipeWire gave the stream called `name`, from pw-cli's list.
int node_id(const std::string& name) {
    // Polls up to 100 times with a 50 ms pause, about five seconds in all. The sink's node may
    // appear in PipeWire's list only some time after the pipeline starts playing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        gchar* list = nullptr;
        if (g_spawn_command_line_sync("pw-cli ls Node", &list, nullptr, nullptr, nullptr)) {
            // The stream keeps its own copy of the text, so freeing the buffer next does not
            // disturb the parsing.
            std::istringstream lines(list);
            g_free(list);
            std::string line;
            int id = -1;
            while (std::getline(lines, line)) {
                // An id line records the id and moves on. A later node.name line for the wanted
                // name returns the most recent id above it, which is the id of the block it
                // belongs to.
                if (std::sscanf(line.c_str(), " id %d, type PipeWire:Interface:Node", &id) == 1) continue;
                if (line.find("node.name = \"" + name + "\"") != std::string::npos) return id;
            }
        }
        g_usleep(50 * 1000);
    }
    return -1;
}

// Without a stream this does nothing. Otherwise the pipeline goes to the NULL state before its
// reference is dropped, as GStreamer requires. The pointer is then cleared for the next call.
void stop_stream(StandIn& s) {
    if (s.stream == nullptr) return;
    gst_element_set_state(s.stream, GST_STATE_NULL);
    gst_object_unref(s.stream);
    s.stream = nullptr;
}

// The output's picture, frozen, as a live stream; its node id or -1. (The
// picture is converted before it is frozen: pipewiresink crashes on the
// frozen buffers otherwise.)
int start_stream(StandIn& s) {
    // Each Start replaces any earlier pipeline, so at most one stream is provided at a time.
    stop_stream(s);
    const std::string grim = "grim -o " + s.output + " " + s.picture;
    gint status = 1;
    // The capture counts only when grim was spawned and exited with status 0. status starts at 1,
    // so a value that is never set reads as failure.
    if (!g_spawn_command_line_sync(grim.c_str(), nullptr, nullptr, &status, nullptr) || status != 0) return -1;
    // The process id makes the node name unique, and node_id searches for exactly this name.
    const std::string name = "ruvo-test-cast-" + std::to_string(getpid());
    GError* error = nullptr;
    gchar* description = g_strdup_printf(
        "filesrc location=%s ! pngdec ! videoconvert ! video/x-raw,format=BGRx"
        " ! imagefreeze is-live=true ! video/x-raw,framerate=30/1 ! videoconvert"
        " ! pipewiresink mode=provide stream-properties=\"props,node.name=%s,media.class=Video/Source\"",
        s.picture.c_str(), name.c_str());
    // gst_parse_launch can return both a pipeline and an error, so either one counts as failure.
    s.stream = gst_parse_launch(description, &error);
    g_free(description);
    if (s.stream == nullptr || error != nullptr) {
        if (error != nullptr) g_error_free(error);
        return -1;
    }
    gst_element_set_state(s.stream, GST_STATE_PLAYING);
    // Returns -1 if the node did not appear in time.
    return node_id(name);
}

// Response 0 with an empty results dictionary. The floating result is consumed by the invocation's
// return_value.
GVariant* empty_results() { return g_variant_new("(u@a{sv})", 0u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)); }

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
    auto& s = *static_cast<StandIn*>(data);
    const std::string name = method;
    if (name == "CreateSession") {
        g_dbus_method_invocation_return_value(invocation, empty_results());
        return;
    }
    if (name == "SelectSources") {
        // Child 3 is options, after handle, session_handle and app_id.
        GVariant* options = g_variant_get_child_value(parameters, 3);
        // Reset first because g_variant_lookup leaves the target untouched when the key is
        // missing. Otherwise a call without persist_mode would keep the previous call's value.
        s.persist_mode = 0;
        g_variant_lookup(options, "persist_mode", "u", &s.persist_mode);
        // Only whether restore data was sent is logged; its content is not read.
        GVariant* restore = g_variant_lookup_value(options, "restore_data", nullptr);
        note(s, "select persist_mode=" + std::to_string(s.persist_mode) + " restore=" + (restore ? "yes" : "no"));
        if (restore != nullptr) g_variant_unref(restore);
        g_variant_unref(options);
        g_dbus_method_invocation_return_value(invocation, empty_results());
        return;
    }
    if (name == "Start") {
        int x = 0, y = 0, width = 0, height = 0;
        // The rectangle is looked up first, so a missing or zero-size output skips grim and the
        // pipeline and logs node=-1.
        const int node = output_rect(s.output, x, y, width, height) ? start_stream(s) : -1;
        note(s, "start node=" + std::to_string(node));
        if (node < 0) {
            // A nonzero response with empty results tells the frontend that Start failed.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u@a{sv})", 2u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
            return;
        }
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "position", g_variant_new("(ii)", x, y));
        g_variant_builder_add(&properties, "{sv}", "size", g_variant_new("(ii)", width, height));
        // The same source type value that AvailableSourceTypes advertises.
        g_variant_builder_add(&properties, "{sv}", "source_type", g_variant_new_uint32(1));
        GVariantBuilder streams;
        g_variant_builder_init(&streams, G_VARIANT_TYPE("a(ua{sv})"));
        // Passing a builder pointer for an a{sv} argument ends that builder and embeds its value.
        // The same holds for results further down.
        g_variant_builder_add(&streams, "(ua{sv})", guint32(node), &properties);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "streams", g_variant_builder_end(&streams));
        // Restore data is returned only when SelectSources asked for persistence, and the persist
        // mode is echoed as given. The data is the name string, version 1, and the output name
        // wrapped as a variant.
        if (s.persist_mode != 0) {
            g_variant_builder_add(&results, "{sv}", "persist_mode", g_variant_new_uint32(s.persist_mode));
            g_variant_builder_add(&results, "{sv}", "restore_data",
                                  g_variant_new("(suv)", "ruvotest", 1u, g_variant_new_string(s.output.c_str())));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ua{sv})", 0u, &results));
        return;
    }
    // Any other method gets the standard UnknownMethod error, with the method name as its message.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                      gpointer) {
    // Each property name other than the two checked, which in the XML leaves version, reads as 4.
    const std::string name = property;
    if (name == "AvailableSourceTypes") return g_variant_new_uint32(1);
    if (name == "AvailableCursorModes") return g_variant_new_uint32(1 | 2);
    return g_variant_new_uint32(4);
}

}  // namespace

int main(int argc, char** argv) {
    // Needs exactly the output name and the log path; anything else exits with 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland-screencast-stand-in OUTPUT LOG\n");
        return 2;
    }
    gst_init(nullptr, nullptr);
    StandIn s;
    s.output = argv[1];
    s.log = argv[2];
    s.picture = std::string(g_get_tmp_dir()) + "/ruvo-screencast-" + std::to_string(getpid()) + ".png";

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "wayland-screencast-stand-in: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
    // The object is registered before the name is requested, so it can answer as soon as the
    // frontend finds the name.
    g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, &s,
                                      nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(bus, "org.freedesktop.impl.portal.desktop.ruvotest", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 nullptr, [](GDBusConnection*, const char*, gpointer l) {
                                     g_main_loop_quit(static_cast<GMainLoop*>(l));
                                 },
                                 loop, nullptr);
    g_main_loop_run(loop);  // ends when the name is lost or never had
    // Stops any running stream and deletes the grim picture before exiting with 0.
    stop_stream(s);
    std::remove(s.picture.c_str());
    return 0;
}
