#pragma once
// SIGINT and SIGTERM as a request to stop, seen by this tool's waits (the
// portal's answers, the recording) instead of ending the process at once.
// Each wait runs the default main context, where the signal arrives and wakes
// it, and looks at stop_requested() after every turn.

// Installs the handlers on the default main context; call once.
void watch_stop_signals();

// Whether a stop was asked for since then.
bool stop_requested();
