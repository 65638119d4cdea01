/*
 * Lowercases the colon-separated desktop list and reports whether any entry is exactly gnome or
 * kde; a null list gives false.
 */
#include "area_dialog.h"

#include <algorithm>
#include <cctype>
#include <string>

bool desktop_has_area_dialog(const char* current_desktop) {
    if (current_desktop == nullptr) return false;
    std::string desktops = current_desktop;
    std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::size_t start = 0;
    // Using <= lets the last entry, even an empty one, be read; "ubuntu:GNOME" matches on its
    // second entry.
    while (start <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string name = desktops.substr(start, end - start);
        if (name == "gnome" || name == "kde") return true;
        start = end + 1;
    }
    return false;
}
