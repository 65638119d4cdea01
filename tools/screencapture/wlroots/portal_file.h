#pragma once
// Reading the picture file that the desktop portal answers a screenshot with.
// The file is named by another process, often in a folder every user can
// write to (wlroots' portal always uses /tmp/out.png), so it is read only when
// it is plainly the user's own picture: a regular file, not reached through a
// symbolic link, owned by this user; and, in a folder that others can write
// to (/tmp), readable by no one else. Anything else may be another user's
// file put there to feed us a picture, or a copy of the screen that others
// could have read before us, and is refused with the reason.
// A file in a folder of the user's own keeps the permissions the desktop
// gives its screenshots there (GNOME's portal saves them in the pictures
// folder, readable by others as every file the user makes is by default).
#include <cstdint>
#include <string>
#include <vector>

#include "support/result.h"

ruvo::Result<std::vector<std::uint8_t>> read_portal_picture_file(const std::string& path);
