#pragma once
#include "app/app.h"
#include "app/command_line.h"

namespace ruvo {

// Assembles the shell (setup, window events, command dispatcher, configuration),
// builds it and runs its event loop on the calling thread. Returns the loop's
// exit code; ends the process itself when the shell cannot be built or setup fails.
// A capture request of this launch goes to the program already running, or,
// when this launch is the program, starts once setup has run.
int run(App& app, const LaunchRequest& request = {});

// Program-wide events: a reopen request shows the main window; a capture
// request from a later launch starts that capture as its shortcut does. A
// capture that does not start (another one runs, or the kind is unknown)
// fails with the reason, which goes back to that launch.
Status on_run_event(App& app, platform::RunEvent event, const std::string& argument);

// Window events: closing main only hides it; closing the editor cancels the edit.
// Returns true when the close is to be prevented.
bool on_window_event(App& app, const std::string& label, platform::WindowEvent event);

// Brings the main window forward; callable from any thread, not waited for.
void show_main_window(App& app);

}  // namespace ruvo
