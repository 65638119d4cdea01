// Process start: make the standard descriptors safe, ignore SIGPIPE, then hand
// the main thread to the shell.
#include <cstdio>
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
    const int code = ruvo::run(*app);
    // A capture, upload or sign-in thread may still be inside libcurl or
    // OpenSSL: std::exit would run the libraries' clean-up (exit handlers,
    // static destructors) under its feet. Every file the program writes is
    // complete when its write returns, so only the standard streams are left
    // to flush before the process ends.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

int main() {
    ruvo::reopen_closed_std_descriptors();
    ruvo::ignore_sigpipe();
    app_main();
}
