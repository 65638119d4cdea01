#pragma once
// A picture through the desktop portal's Screenshot interface: of the whole
// desktop, or (interactive) of what the user picks in the desktop's own
// screenshot dialog.
#include <gio/gio.h>

#include <optional>

#include "image.h"
#include "support/result.h"

// The picture, none when the user cancelled, or a failure (the desktop
// refused, no portal, an unreadable file, or one that is not plainly the
// user's own and private: see portal_file.h). The portal's copy is removed
// once read when it lies in the temporary folder.
ruvo::Result<std::optional<Image>> portal_screenshot(GDBusConnection* bus, bool interactive);
