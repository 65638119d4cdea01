#pragma once
#include "app/app.h"

namespace ruvo {

// Assembles the shell (setup, window events, command dispatcher, configuration),
// builds it and runs its event loop on the calling thread. Returns the loop's
// exit code; ends the process itself when the shell cannot be built or setup fails.
int run(App& app);

// Program-wide events: a reopen request shows the main window.
void on_run_event(App& app, platform::RunEvent event);

// Window events: closing main only hides it; closing the editor cancels the edit.
// Returns true when the close is to be prevented.
bool on_window_event(App& app, const std::string& label, platform::WindowEvent event);

// Brings the main window forward; callable from any thread, not waited for.
void show_main_window(App& app);

}  // namespace ruvo
