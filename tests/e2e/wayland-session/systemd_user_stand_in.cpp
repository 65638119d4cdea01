// systemd-user-stand-in LOG: the user's service manager, as far as the
// headless GNOME shell of the test session asks it. The shell starts
// ibus-daemon itself unless IBus runs as a user service, and it does so with a
// child-setup callback in JavaScript that runs in the forked child: when
// another thread of the shell holds GLib's type lock at that moment, the
// child waits for it forever and so does the shell, which never finishes
// starting. This owns org.freedesktop.systemd1 on the session bus and answers
// GetUnit for IBus's GNOME service with the unit's object path, so the shell
// spawns nothing; every other unit is not loaded (NoSuchUnit, as systemd says).
// Each GetUnit is noted in LOG, one line each: "GetUnit UNIT".
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kManagerXml = R"(
<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="GetUnit">
      <arg type="s" name="name" direction="in"/>
      <arg type="o" name="unit" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* kIbusUnit = "org.freedesktop.IBus.session.GNOME.service";

// systemd's object path of a unit: every byte other than [A-Za-z0-9] as _xx.
std::string systemd_unit_path(const std::string& unit) {
  std::string path = "/org/freedesktop/systemd1/unit/";
  for (unsigned char c : unit) {
    if (g_ascii_isalnum(c)) {
      path += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "_%02x", c);
      path += escaped;
    }
  }
  return path;
}

void on_manager_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer log_file) {
  const char* unit = nullptr;
  g_variant_get(parameters, "(&s)", &unit);
  auto* log = static_cast<FILE*>(log_file);
  std::fprintf(log, "%s %s\n", method, unit);
  std::fflush(log);
  if (std::string(unit) == kIbusUnit) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(o)", systemd_unit_path(unit).c_str()));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit",
                                               (std::string("Unit ") + unit + " not loaded.").c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: systemd-user-stand-in LOG\n");
    return 2;
  }
  FILE* log = std::fopen(argv[1], "a");
  if (log == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kManagerXml, &error) : nullptr;
  static const GDBusInterfaceVTable vtable = {on_manager_call, nullptr, nullptr, {}};
  if (node == nullptr ||
      g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1", node->interfaces[0], &vtable, log,
                                        nullptr, &error) == 0) {
    std::fprintf(stderr, "systemd-user-stand-in: %s\n", error->message);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Held only once the object answers; ends when the name is lost or never had.
  g_bus_own_name_on_connection(bus, "org.freedesktop.systemd1", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                               [](GDBusConnection*, const char* name, gpointer l) {
                                 std::fprintf(stderr, "systemd-user-stand-in: lost %s\n", name);
                                 g_main_loop_quit(static_cast<GMainLoop*>(l));
                               },
                               loop, nullptr);
  g_main_loop_run(loop);
  return 1;
}
