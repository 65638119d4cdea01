// sni-watcher: a stand-in for a desktop's tray host. It owns
// org.kde.StatusNotifierWatcher on the session bus, says a host is there,
// accepts the items that register, and prints "ready" once it owns the name
// and "item BUS_NAME OBJECT_PATH" for every item, so that a test can read the
// item's menu with gdbus.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* introspection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

std::vector<std::string> items;

void on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        // An item names itself by its object path (on the caller's connection)
        // or by a bus name (whose item sits at the standard path).
        std::string bus = service[0] == '/' ? sender : service;
        std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
        items.push_back(bus + path);
        std::printf("item %s %s\n", bus.c_str(), path.c_str());
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", (bus + path).c_str()), nullptr);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                 gpointer) {
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* info = static_cast<GDBusNodeInfo*>(data);
    GError* error = nullptr;
    if (g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr,
                                          nullptr, &error) == 0) {
        std::fprintf(stderr, "sni-watcher: %s\n", error->message);
        std::exit(1);
    }
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    std::fprintf(stderr, "sni-watcher: cannot own org.kde.StatusNotifierWatcher\n");
    std::exit(1);
}

}  // namespace

int main() {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                   on_name_lost, info, nullptr);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
