#pragma once
// Whether the desktop's own screenshot dialog lets the user pick an area
// (GNOME's and KDE's portals do), from XDG_CURRENT_DESKTOP: a list separated
// by colons, any case.
bool desktop_has_area_dialog(const char* current_desktop);
