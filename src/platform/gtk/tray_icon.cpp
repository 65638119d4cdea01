#include "platform/gtk/tray_icon.h"

#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <filesystem>

#include "platform/gtk/data_dir.h"
#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {

namespace {

constexpr const char* item_id_key = "ruvo-item-id";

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

}  // namespace

Status TrayIcon::build(const TraySpec& spec, TrayMenuHandler handler, std::span<const unsigned char> icon_png) {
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
    indicator_ = app_indicator_new(tray_id.c_str(), program_id, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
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

GtkMenuItem* TrayIcon::item(const std::string& item_id) const {
    const auto found = items_.find(item_id);
    return found == items_.end() ? nullptr : found->second;
}

}  // namespace ruvo::platform::gtk
