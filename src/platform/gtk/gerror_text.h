#pragma once

#include <glib.h>

#include <string>

namespace ruvo::platform::gtk {

// The message of a GLib error, which it frees; "unknown error" for none, as a
// call may fail without saying why.
std::string take_message(GError* error);

}  // namespace ruvo::platform::gtk
