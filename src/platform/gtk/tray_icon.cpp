#include "platform/gtk/tray_icon.h"

#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <filesystem>

#include "platform/gtk/data_dir.h"
#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {

namespace {

constexpr const char* item_id_key = "ruvo-item-id";
constexpr const char* indicator_desktop_key = "ruvo-desktop";  // on the indicator: the Desktop its fallback icon lives on

// The tray host reads icons from files: the carried icon is written to the
// user's cache folder (only when it differs) and its folder given as a theme path.
std::optional<std::string> write_icon(std::span<const unsigned char> png) {
    const std::filesystem::path dir = std::filesystem::path(g_get_user_cache_dir()) / program_id / "icons";
    const std::filesystem::path file = dir / (std::string(program_id) + ".png");
    gchar* current = nullptr;
    gsize current_size = 0;
    const bool same = g_file_get_contents(file.c_str(), &current, &current_size, nullptr) &&
                      current_size == png.size() && std::equal(png.begin(), png.end(), current);
    g_free(current);
    if (same) return dir.string();
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return std::nullopt;
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(png.data()),
                             static_cast<gssize>(png.size()), nullptr)) {
        return std::nullopt;
    }
    return dir.string();
}

// Without a StatusNotifier host the indicator falls back to an XEmbed tray
// icon (GtkStatusIcon). The library's own fallback names that icon after
// creating it, and naming a GtkStatusIcon unrealizes and re-shows its
// already realized tray window: the tray then maps a window whose updates
// were never frozen, and GDK logs a critical (gdk_window_thaw_toplevel_updates)
// at every start. This fallback gives the tray window the same name (its
// WM_CLASS, which trays sort and remember icons by) on the X window itself,
// and otherwise behaves as the library's: the indicator's icon, shown unless
// passive, the menu on a click.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is GTK 3's only XEmbed tray icon

// The written icon file when there is one (a GtkStatusIcon does not look in
// the indicator's theme path), else the icon's name in the user's icon theme.
void show_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    const char* name = app_indicator_get_icon(indicator);
    const char* dir = app_indicator_get_icon_theme_path(indicator);
    if (name != nullptr && dir != nullptr) {
        const std::string file = (std::filesystem::path(dir) / (std::string(name) + ".png")).string();
        if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
            gtk_status_icon_set_from_file(icon, file.c_str());
        } else {
            gtk_status_icon_set_from_icon_name(icon, name);
        }
    } else if (name != nullptr) {
        gtk_status_icon_set_from_icon_name(icon, name);
    }
    gtk_status_icon_set_visible(icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
}

void on_indicator_icon(AppIndicator* indicator, gpointer icon) {
    show_status_icon(indicator, GTK_STATUS_ICON(icon));
}

void on_indicator_status(AppIndicator* indicator, const gchar*, gpointer icon) {
    show_status_icon(indicator, GTK_STATUS_ICON(icon));
}

void on_status_icon_activate(GtkStatusIcon* icon, gpointer indicator) {
    GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
    if (menu == nullptr) return;
    gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, 1, gtk_get_current_event_time());
}

// None where the desktop has no XEmbed tray: the library asks again later.
GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
    const char* id = app_indicator_get_id(indicator);
    auto* desktop = static_cast<Desktop*>(g_object_get_data(G_OBJECT(indicator), indicator_desktop_key));
    GtkStatusIcon* icon = desktop != nullptr ? desktop->new_tray_icon(id) : gtk_status_icon_new();
    if (icon == nullptr) return nullptr;
    const char* title = app_indicator_get_title(indicator);
    gtk_status_icon_set_title(icon, title != nullptr ? title : id);
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(on_indicator_status), icon);
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(on_indicator_icon), icon);
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON_THEME_PATH, G_CALLBACK(on_indicator_status), icon);
    show_status_icon(indicator, icon);
    g_signal_connect(icon, "activate", G_CALLBACK(on_status_icon_activate), indicator);
    return icon;
}

// A StatusNotifier host appeared: the tray icon goes.
void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(indicator, icon);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

void tray_indicator_class_init(gpointer klass, gpointer) {
    auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
    indicator_class->fallback = make_status_icon;
    indicator_class->unfallback = drop_status_icon;
}

GType tray_indicator_type() {
    static const GType type = g_type_register_static_simple(
        APP_INDICATOR_TYPE, "RuvoTrayIndicator", sizeof(AppIndicatorClass), tray_indicator_class_init,
        sizeof(AppIndicator), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

AppIndicator* new_indicator(const std::string& id, const char* icon_name) {
    auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
    const GEnumValue* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    auto* indicator = APP_INDICATOR(g_object_new(tray_indicator_type(), "id", id.c_str(), "category",
                                                 category->value_nick, "icon-name", icon_name, nullptr));
    g_type_class_unref(categories);
    return indicator;
}

}  // namespace

Status TrayIcon::build(const TraySpec& spec, TrayMenuHandler handler, std::span<const unsigned char> icon_png,
                       Desktop* desktop) {
    if (indicator_ != nullptr) return fail("the tray icon is already built");
    if (spec.id.empty()) return fail("a tray icon needs an id");

    handler_ = std::move(handler);
    menu_ = GTK_MENU(gtk_menu_new());
    g_object_ref_sink(menu_);
    accels_ = gtk_accel_group_new();
    gtk_menu_set_accel_group(menu_, accels_);
    for (const TrayMenuEntry& entry : spec.menu) {
        if (entry.separator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
            continue;
        }
        if (entry.id.empty() || items_.count(entry.id) != 0) {
            return fail("tray menu item ids must be present and unique: \"" + entry.id + "\"");
        }
        GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
        g_object_set_data_full(G_OBJECT(item), item_id_key, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&TrayIcon::on_activate), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
        items_[entry.id] = GTK_MENU_ITEM(item);
    }
    gtk_widget_show_all(GTK_WIDGET(menu_));

    // The icon's name is the program id; the installed icon theme carries it,
    // and the written copy serves an uninstalled program.
    const std::string tray_id = std::string(program_id) + "." + spec.id;
    indicator_ = new_indicator(tray_id, program_id);
    // The indicator falls back to a tray icon later, once it has looked for a
    // StatusNotifier host on the bus.
    g_object_set_data(G_OBJECT(indicator_), indicator_desktop_key, desktop);
    if (auto dir = write_icon(icon_png)) app_indicator_set_icon_theme_path(indicator_, dir->c_str());
    app_indicator_set_icon_full(indicator_, program_id, spec.tooltip.c_str());
    app_indicator_set_title(indicator_, spec.tooltip.c_str());
    app_indicator_set_menu(indicator_, menu_);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

void TrayIcon::on_activate(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<TrayIcon*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    if (id != nullptr && tray->handler_) tray->handler_(id);
}

Status TrayIcon::set_accelerator(const std::string& item_id, const std::optional<std::string>& shortcut) {
    GtkMenuItem* menu_item = item(item_id);
    if (menu_item == nullptr) return fail("the tray menu has no item \"" + item_id + "\"");
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(menu_item));
    if (!GTK_IS_ACCEL_LABEL(child)) return fail("the tray menu item \"" + item_id + "\" has no accelerator label");

    std::optional<Accel> next;
    if (shortcut) {
        auto combo = parse_shortcut(*shortcut);
        if (!combo) return fail(combo.error());
        unsigned mods = 0;
        if (combo->control) mods |= GDK_CONTROL_MASK;
        if (combo->alt) mods |= GDK_MOD1_MASK;
        if (combo->shift) mods |= GDK_SHIFT_MASK;
        if (combo->super) mods |= GDK_SUPER_MASK;
        next = Accel{combo->key.keysym, static_cast<GdkModifierType>(mods)};
    }
    if (auto old = current_accels_.find(item_id); old != current_accels_.end()) {
        gtk_widget_remove_accelerator(GTK_WIDGET(menu_item), accels_, old->second.key, old->second.mods);
        current_accels_.erase(old);
    }
    if (next) {
        gtk_widget_add_accelerator(GTK_WIDGET(menu_item), "activate", accels_, next->key, next->mods,
                                   GTK_ACCEL_VISIBLE);
        current_accels_[item_id] = *next;
    }
    // The label follows the group on its own once shown; set it too so that it
    // is right at once.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), next ? next->key : 0,
                              next ? next->mods : static_cast<GdkModifierType>(0));
    return {};
}

Status TrayIcon::set_text(const std::string& item_id, const std::string& text) {
    GtkMenuItem* menu_item = item(item_id);
    if (menu_item == nullptr) return fail("the tray menu has no item \"" + item_id + "\"");
    gtk_menu_item_set_label(menu_item, text.c_str());
    return {};
}

GtkMenuItem* TrayIcon::item(const std::string& item_id) const {
    const auto found = items_.find(item_id);
    return found == items_.end() ? nullptr : found->second;
}

}  // namespace ruvo::platform::gtk
