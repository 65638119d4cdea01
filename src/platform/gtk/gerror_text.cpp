/*
 * Turns a GLib error into text and frees the error, so callers need not free it.
 */
#include "platform/gtk/gerror_text.h"

namespace ruvo::platform::gtk {

std::string take_message(GError* error) {
    if (error == nullptr) return "unknown error";
    std::string text = error->message != nullptr ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

}  // namespace ruvo::platform::gtk
