/*
 * SIGINT and SIGTERM set a flag through GLib's signal sources, and stop_requested reads it;
 * nothing clears it.
 */
#include "stop_request.h"

#include <glib-unix.h>
#include <signal.h>

namespace {

bool g_stop = false;

gboolean on_signal(gpointer) {
    g_stop = true;
    // The source stays installed, so every later signal also lands on the flag.
    return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_stop_signals() {
    g_unix_signal_add(SIGINT, on_signal, nullptr);
    g_unix_signal_add(SIGTERM, on_signal, nullptr);
}

bool stop_requested() { return g_stop; }
