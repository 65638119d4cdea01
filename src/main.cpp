// Process start: make the standard descriptors safe, ignore SIGPIPE, then hand
// the main thread to the shell.
#include <cstdlib>

#include "app/app.h"
#include "app/process_start.h"
#include "app/run.h"
#include "app/settings.h"
#include "platform/gtk/gtk_platform.h"

namespace {

[[noreturn]] void app_main() {
    // The platform and the app handle live until the process exits: worker
    // threads are detached and may still hold them while exit() runs.
    auto* desktop = ruvo::platform::make_gtk_platform().release();
    auto* app = new ruvo::App(desktop->platform(), ruvo::build_settings());
    std::exit(ruvo::run(*app));
}

}  // namespace

int main() {
    ruvo::reopen_closed_std_descriptors();
    ruvo::ignore_sigpipe();
    app_main();
}
